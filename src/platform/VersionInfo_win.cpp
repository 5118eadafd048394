// The version resource through GetFileVersionInfo on the module's own file.
#include <vector>

#include "platform/VersionInfo.h"
#include "platform/Win32Util.h"

namespace plat {

VersionString ReadVersionString(std::string_view name) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<std::byte> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return {};
    const std::wstring sub = L"\\StringFileInfo\\041103A4\\" + win::Widen(name);
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), sub.c_str(), &value, &length) || value == nullptr) {
        return {VersionLookup::Missing, {}};
    }
    // The length counts characters and may include the terminating NUL; the text ends there.
    const auto* text = static_cast<const wchar_t*>(value);
    std::size_t n = 0;
    while (n < length && text[n] != L'\0') ++n;
    return {VersionLookup::Found, win::Narrow(std::wstring_view(text, n))};
}

}  // namespace plat
