#include "app/CommandLine.h"

#include <cstddef>
#include <string_view>

#include "base/AsciiCase.h"
#include "base/StrictInt.h"

namespace app {
namespace {

// Byte length of the UTF-8 character at the start of s; a byte that starts no valid sequence
// counts as one character.
std::size_t FirstCharLength(std::string_view s) noexcept {
    const auto lead = static_cast<unsigned char>(s[0]);
    const std::size_t n = lead >= 0xF0 && lead <= 0xF4   ? 4
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xC2 && lead <= 0xDF ? 2
                                                         : 1;
    if (n > s.size()) return 1;
    for (std::size_t i = 1; i < n; ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 1;
    }
    return n;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine result;
    if (args.empty()) {
        result.RunSwitch = "/C";
        result.RunMode = Mode::Config;
        return result;
    }
    result.RunSwitch = plat::UpperAscii(args[0]);
    const std::string& sw = result.RunSwitch;

    // A switch without a second character names no mode. The host never sends one, so it comes
    // from a person or a shortcut: the dialog is the harmless answer, and it never takes over
    // the screen.
    const std::size_t second = sw.empty() ? 0 : FirstCharLength(sw);
    if (second >= sw.size()) {
        result.RunMode = Mode::Config;
        return result;
    }

    switch (sw[second]) {
        case 'A':
            result.RunMode = Mode::None;
            break;
        case 'C':
            result.RunMode = Mode::Config;
            break;
        case 'P': {
            const auto handle =
                plat::TryStrToInt(args.size() > 1 ? std::string_view(args[1]) : std::string_view());
            if (!handle || *handle < 0) {
                result.RunMode = Mode::EndQuietly;
            } else {
                result.RunMode = Mode::Preview;
                result.PreviewParent = static_cast<std::uint32_t>(*handle);
            }
            break;
        }
        default:
            result.RunMode = Mode::Saver;
            break;
    }
    return result;
}

}  // namespace app
