#include <windows.h>

#include <string>

#include "base/AsciiCase.h"
#include "platform/Resources.h"

namespace plat {

namespace {

std::wstring UpperWide(std::string_view name) {
    const std::string upper = UpperAscii(name);
    if (upper.empty() || upper.size() > 0x7FFFFFFF || upper.find('\0') != std::string::npos) return {};
    const int n = static_cast<int>(upper.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, upper.data(), n, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, upper.data(), n, wide.data(), length);
    return wide;
}

}  // namespace

std::optional<std::span<const std::byte>> FindModuleResource(std::string_view name, std::uint16_t type) {
    // The system matches names without case, but upper case is how they are stored.
    const std::wstring wide = UpperWide(name);
    if (wide.empty()) return std::nullopt;
    HMODULE module = ::GetModuleHandleW(nullptr);
    HRSRC info = ::FindResourceW(module, wide.c_str(), MAKEINTRESOURCEW(type));
    if (info == nullptr) return std::nullopt;
    HGLOBAL handle = ::LoadResource(module, info);
    if (handle == nullptr) return std::nullopt;
    const void* bytes = ::LockResource(handle);
    const DWORD size = ::SizeofResource(module, info);
    if (bytes == nullptr) return std::nullopt;
    // Resource data is mapped with the image and stays until the process ends.
    return std::span<const std::byte>(static_cast<const std::byte*>(bytes), size);
}

}  // namespace plat
