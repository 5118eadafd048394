// Win32 file access. Every path goes to the wide API so that a saver installed in a folder
// with a Japanese name finds its settings file.
#include <windows.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "platform/Errors.h"
#include "platform/FileIO.h"

namespace plat {
namespace {

std::string Utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                        nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                          nullptr);
    return out;
}

// The system's own text for an error code, without the line break it ends with.
std::string SystemReason(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n != 0 && buffer != nullptr ? std::wstring(buffer, n) : std::wstring();
    if (buffer != nullptr) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    if (text.empty()) return "System error " + std::to_string(error) + ".";
    return Utf8(text);
}

[[noreturn]] void ThrowOpen(const std::filesystem::path& path, DWORD error) {
    throw EFOpenError("Cannot open file \"" + PathText(path) + "\". " + SystemReason(error));
}

[[noreturn]] void ThrowCreate(const std::filesystem::path& path, DWORD error) {
    throw EFCreateError("Cannot create file \"" + PathText(path) + "\". " + SystemReason(error));
}

class FileHandle {
public:
    explicit FileHandle(HANDLE h) noexcept : h_(h) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { Close(); }
    [[nodiscard]] bool Valid() const noexcept { return h_ != INVALID_HANDLE_VALUE; }
    [[nodiscard]] HANDLE Get() const noexcept { return h_; }
    bool Close() noexcept { return !Valid() || ::CloseHandle(std::exchange(h_, INVALID_HANDLE_VALUE)) != 0; }

private:
    HANDLE h_;
};

// Deletes the temporary file of a save that did not complete.
class TempFile {
public:
    explicit TempFile(std::wstring path) : path_(std::move(path)) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (!kept_) ::DeleteFileW(path_.c_str());
    }
    void Keep() noexcept { kept_ = true; }
    [[nodiscard]] const std::wstring& Path() const noexcept { return path_; }

private:
    std::wstring path_;
    bool kept_ = false;
};

}  // namespace

std::optional<std::string> ReadFileIfExists(const std::filesystem::path& path) {
    // Sharing read only: nobody may write the file while we load it.
    FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.Valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
        ThrowOpen(path, error);
    }
    std::string bytes;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
            ThrowOpen(path, ::GetLastError());
        }
        if (read == 0) break;
        bytes.append(buffer.data(), read);
    }
    return bytes;
}

void ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    // Windows refuses to replace a read-only file, but Wine lets MoveFileEx do it; ask first so
    // that both keep the user's protection.
    if (const DWORD attributes = ::GetFileAttributesW(path.c_str());
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        ThrowCreate(path, ERROR_ACCESS_DENIED);
    }

    static std::atomic<unsigned> counter{0};
    std::wstring tempName = path.native() + L"." + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                            std::to_wstring(counter++) + L".tmp";

    FileHandle file(::CreateFileW(tempName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) ThrowCreate(path, ::GetLastError());
    TempFile temp(std::move(tempName));

    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 0x10000000u ? 0x10000000u : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(file.Get(), bytes.data(), chunk, &written, nullptr))
            ThrowCreate(path, ::GetLastError());
        bytes.remove_prefix(written);
    }
    // The data must be on disk before the rename makes it the settings file, or a power cut
    // could leave an empty file behind.
    if (!::FlushFileBuffers(file.Get())) ThrowCreate(path, ::GetLastError());
    if (!file.Close()) ThrowCreate(path, ::GetLastError());

    // Fails, leaving the old file as it was, when it is open without delete sharing.
    if (!::MoveFileExW(temp.Path().c_str(), path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ThrowCreate(path, ::GetLastError());
    }
    temp.Keep();
}

std::filesystem::path ModuleFileName() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) throw Exception("Cannot find the module file name. " + SystemReason(::GetLastError()));
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        buffer.resize(buffer.size() * 2);  // truncated
    }
    std::wstring shortName(buffer.begin(), buffer.end());

    // The host may start a saver by its 8.3 name; the settings file is named after the long one.
    const DWORD needed = ::GetLongPathNameW(shortName.c_str(), nullptr, 0);
    if (needed == 0) return shortName;
    std::wstring longName(needed, L'\0');
    const DWORD n = ::GetLongPathNameW(shortName.c_str(), longName.data(), needed);
    if (n == 0 || n >= needed) return shortName;
    longName.resize(n);
    return longName;
}

std::string PathText(const std::filesystem::path& path) {
    return Utf8(path.native());
}

}  // namespace plat
