// Where the Linux programs and their settings live. Their settings come from the command line
// (the daemon's settings program writes the hack's options), so no user folder holds a settings
// file of theirs.
#include "base/Errors.h"
#include "platform/FileIO.h"

namespace plat {

std::optional<std::filesystem::path> UserSettingsFolder() {
    return std::nullopt;
}

std::filesystem::path ModuleFileName() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw Exception("Cannot find the module file name: " + ec.message());
    return self;
}

}  // namespace plat
