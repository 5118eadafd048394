// In-memory half: the program's file and the user's settings folder are what a test set
// (InMemory.h); an unset module name is the test executable's own.
#include <mutex>

#include "base/Errors.h"
#include "platform/FileIO.h"
#include "platform/memory/InMemory.h"

namespace plat {

namespace {
std::mutex g_mutex;
std::filesystem::path g_moduleFileName;
std::optional<std::filesystem::path> g_userSettingsFolder;
}  // namespace

std::optional<std::filesystem::path> UserSettingsFolder() {
    const std::lock_guard lock(g_mutex);
    return g_userSettingsFolder;
}

std::filesystem::path ModuleFileName() {
    {
        const std::lock_guard lock(g_mutex);
        if (!g_moduleFileName.empty()) return g_moduleFileName;
    }
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw Exception("Cannot find the module file name: " + ec.message());
    return self;
}

namespace mem {
void SetModuleFileName(const std::filesystem::path& path) {
    const std::lock_guard lock(g_mutex);
    g_moduleFileName = path;
}

void SetUserSettingsFolder(const std::optional<std::filesystem::path>& folder) {
    const std::lock_guard lock(g_mutex);
    g_userSettingsFolder = folder;
}
}  // namespace mem

}  // namespace plat
