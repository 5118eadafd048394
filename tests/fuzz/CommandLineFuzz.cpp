// libFuzzer target for the command line: the input is the argument list, NUL-separated.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/CommandLine.h"
#include "base/StrictInt.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    while (!input.empty() && args.size() < 8) {
        const std::size_t end = input.find('\0');
        args.emplace_back(input.substr(0, end));
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    }

    const app::CommandLine cl = app::ParseCommandLine(args);
    if (args.empty()) {
        Check(cl.RunSwitch == "/C" && cl.RunMode == app::Mode::Config);
        return 0;
    }
    // The switch is the first argument with only a..z changed.
    Check(cl.RunSwitch.size() == args[0].size());
    for (std::size_t i = 0; i < args[0].size(); ++i) {
        const char c = args[0][i];
        Check(cl.RunSwitch[i] == (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c));
    }
    // Only a valid, non-negative handle gives the preview, and it is that handle.
    const auto handle = plat::TryStrToInt(args.size() > 1 ? std::string_view(args[1]) : std::string_view());
    switch (cl.RunMode) {
        case app::Mode::Preview:
            Check(handle && *handle >= 0 && cl.PreviewParent == static_cast<std::uint32_t>(*handle));
            break;
        case app::Mode::EndQuietly:
            Check(!handle || *handle < 0);
            Check(cl.PreviewParent == 0);
            break;
        default:
            Check(cl.PreviewParent == 0);
            break;
    }
    // With an ASCII first character the mode is the second byte.
    if (args[0].size() >= 2 && static_cast<unsigned char>(args[0][0]) < 0x80) {
        const char m = cl.RunSwitch[1];
        if (m == 'A') Check(cl.RunMode == app::Mode::None);
        if (m == 'C') Check(cl.RunMode == app::Mode::Config);
        if (m == 'P') Check(cl.RunMode == app::Mode::Preview || cl.RunMode == app::Mode::EndQuietly);
        if (m != 'A' && m != 'C' && m != 'P') Check(cl.RunMode == app::Mode::Saver);
    }
    // A missing mode character never takes over the screen.
    if (args[0].size() < 2) Check(cl.RunMode == app::Mode::Config);
    return 0;
}
