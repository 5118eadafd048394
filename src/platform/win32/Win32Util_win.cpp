/*
 * Converts text between the UTF-8 used by callers and the UTF-16 of the system calls, and builds
 * error texts and the module path on top of that. Each conversion measures first and then fills a
 * string of exactly that size.
 */
#include "platform/win32/Win32Util.h"

#include "base/Checked.h"

namespace plat::win {

std::wstring Widen(std::string_view utf8) {
    // A zero length makes the conversion call fail, so empty text returns early.
    if (utf8.empty()) return {};
    const int len = checked::Narrow<int>(utf8.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), len, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), len, out.data(), n);
    return out;
}

std::string Narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int len = checked::Narrow<int>(utf16.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), len, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), len, out.data(), n, nullptr, nullptr);
    return out;
}

std::string SystemErrorText(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n != 0 && buffer != nullptr ? std::wstring(buffer, n) : std::wstring();
    // The system allocated this buffer, so it goes back through LocalFree, after the text has been
    // copied out.
    if (buffer != nullptr) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    if (text.empty()) return "System error " + std::to_string(code) + ".";
    return Narrow(text);
}

} // namespace plat::win

namespace plat::win {

std::wstring ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), checked::Narrow<DWORD>(path.size()));
        if (n == 0) return {};
        // A result equal to the buffer size means truncation: a 300-character path fills 260, the
        // buffer doubles to 520, and the next call returns 300.
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(checked::Mul(path.size(), std::size_t{2}));  // truncated
    }
}

}  // namespace plat::win
