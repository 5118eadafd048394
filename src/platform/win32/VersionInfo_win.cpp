// The version resource read from the loaded module's own resources. No file is opened: a
// 32-bit saver copied into System32 on 64-bit Windows cannot open its own path there (the
// File System Redirector sends every System32 access of a 32-bit process to SysWOW64), and
// the file may have been moved or locked since the process started.
#include <cstring>
#include <vector>

#include "platform/VersionInfo.h"
#include "platform/win32/Win32Util.h"

namespace plat {

VersionString ReadVersionString(std::string_view name) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(1), RT_VERSION);
    if (info == nullptr) return {};
    const DWORD size = SizeofResource(module, info);
    HGLOBAL loaded = LoadResource(module, info);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr || size == 0) return {};
    // VerQueryValueW needs a writable block, and the loaded resource is read-only. The second
    // half is the room GetFileVersionInfo would leave it for converted strings.
    std::vector<std::byte> block(std::size_t{size} * 2);
    std::memcpy(block.data(), data, size);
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
