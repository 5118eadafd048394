// Win32 file access. Every path goes to the wide API so that a saver installed in a folder
// with a Japanese name finds its settings file.
#include <windows.h>
// After windows.h.
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/Checked.h"
#include "base/Errors.h"
#include "platform/FileIO.h"
#include "platform/win32/Win32Util.h"

namespace plat {
namespace {

[[noreturn]] void ThrowOpen(const std::filesystem::path& path, DWORD error) {
    throw EFOpenError("Cannot open file \"" + PathText(path) + "\". " + win::SystemErrorText(error));
}

[[noreturn]] void ThrowCreate(const std::filesystem::path& path, DWORD error) {
    std::string text = "Cannot create file \"" + PathText(path) + "\". " + win::SystemErrorText(error);
    if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) throw EFCreateRefused(std::move(text));
    throw EFCreateError(std::move(text));
}

// Whether the file's security descriptor grants this user every one of `rights`, judged as the
// system judges an open (AccessCheck with the caller's token); the read-only attribute plays no
// part. A descriptor we may not read grants nothing.
bool HoldsRights(const std::filesystem::path& path, DWORD rights) {
    constexpr SECURITY_INFORMATION kWhat =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    ::GetFileSecurityW(path.c_str(), kWhat, nullptr, 0, &needed);
    if (needed == 0) return false;
    std::vector<BYTE> descriptor(needed);
    if (!::GetFileSecurityW(path.c_str(), kWhat, descriptor.data(), needed, &needed)) return false;
    HANDLE own = nullptr;
    if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_DUPLICATE | TOKEN_QUERY, TRUE, &own) &&
        !::OpenProcessToken(::GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &own))
        return false;
    const win::UniqueHandle<win::KernelHandleTraits> token(own);
    // AccessCheck takes an impersonation token only.
    HANDLE duplicate = nullptr;
    if (!::DuplicateToken(token.Get(), SecurityImpersonation, &duplicate)) return false;
    const win::UniqueHandle<win::KernelHandleTraits> impersonation(duplicate);
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    DWORD desired = rights;
    ::MapGenericMask(&desired, &mapping);
    PRIVILEGE_SET privileges{};
    DWORD privilegesLength = sizeof(privileges);
    DWORD granted = 0;
    BOOL allowed = FALSE;
    if (!::AccessCheck(descriptor.data(), impersonation.Get(), desired, &mapping, &privileges, &privilegesLength,
                       &granted, &allowed))
        return false;
    return allowed != FALSE;
}

// A read-only file is not written. Where this user may lift the attribute and write the file
// then, the attribute is their own protection and no other place takes over; where they may
// not (an administrator's file beside a saver in a system folder), it is the system's refusal.
[[noreturn]] void ThrowReadOnly(const std::filesystem::path& path) {
    std::string text =
        "Cannot create file \"" + PathText(path) + "\". " + win::SystemErrorText(ERROR_ACCESS_DENIED);
    if (!HoldsRights(path, FILE_WRITE_ATTRIBUTES | FILE_WRITE_DATA)) throw EFCreateRefused(std::move(text));
    throw EFCreateError(std::move(text));
}

// Attributes the new file takes over from the old one. ReplaceFileW carries them over itself
// on Windows; Wine's does not.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The one temporary file a save writes, beside the settings file. Its name is fixed, so that
// whatever an interrupted save left there is removed by the next save.
std::wstring TemporaryPathFor(const std::filesystem::path& path) {
    return path.native() + L".saving.tmp";
}

// Deletes the temporary file of a save that did not complete.
class TemporaryFile {
public:
    explicit TemporaryFile(std::wstring path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() { Remove(); }
    void Remove() noexcept {
        if (!path_.empty()) ::DeleteFileW(path_.c_str());
        path_.clear();
    }
    void Keep() noexcept { path_.clear(); }

private:
    std::wstring path_;
};

// ERROR_SUCCESS, or why the read stopped.
DWORD ReadAll(HANDLE file, std::string& bytes) {
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
            return ::GetLastError();
        }
        if (read == 0) return ERROR_SUCCESS;
        bytes.append(buffer.data(), read);
    }
}

// ERROR_SUCCESS, or why the write stopped.
DWORD WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 0x10000000u ? 0x10000000u : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) return ::GetLastError();
        if (written == 0) return ERROR_WRITE_FAULT;
        bytes.remove_prefix(written);
    }
    return ERROR_SUCCESS;
}

bool MoveTo(HANDLE file, std::size_t offset) {
    LARGE_INTEGER at;
    at.QuadPart = checked::Narrow<LONGLONG>(offset);
    return ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != 0;
}

bool Resize(HANDLE file, std::size_t size) {
    return MoveTo(file, size) && ::SetEndOfFile(file) != 0;
}

// Writes the new content through the file's own handle: the file keeps its permissions,
// attributes and links, and no right in the folder is needed. The space is taken before the
// first byte changes, and a write that fails after that puts the old bytes back.
void RewriteInPlace(const std::filesystem::path& path, std::string_view bytes) {
    win::File file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) ThrowCreate(path, ::GetLastError());
    std::string old;
    if (const DWORD error = ReadAll(file.Get(), old); error != ERROR_SUCCESS) ThrowCreate(path, error);
    if (bytes.size() > old.size() && !Resize(file.Get(), bytes.size())) {
        const DWORD error = ::GetLastError();
        (void)Resize(file.Get(), old.size());
        ThrowCreate(path, error);
    }
    DWORD error = MoveTo(file.Get(), 0) ? WriteAll(file.Get(), bytes) : ::GetLastError();
    if (error == ERROR_SUCCESS && !Resize(file.Get(), bytes.size())) error = ::GetLastError();
    if (error == ERROR_SUCCESS && !::FlushFileBuffers(file.Get())) error = ::GetLastError();
    if (error != ERROR_SUCCESS) {
        if (MoveTo(file.Get(), 0) && WriteAll(file.Get(), old) == ERROR_SUCCESS)
            (void)Resize(file.Get(), old.size());
        ::FlushFileBuffers(file.Get());
        ThrowCreate(path, error);
    }
    if (!::CloseHandle(file.Release())) ThrowCreate(path, ::GetLastError());
}

// Whether a replace can take the existing file's place without cutting a link to it: it must
// have one name only, and we must be allowed to write and delete it now (otherwise Wine's
// ReplaceFileW fails only after leaving a file of its own in the folder).
bool ReplaceableNow(const std::filesystem::path& path) {
    win::File probe(::CreateFileW(path.c_str(), GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(probe.Get(), &info) != 0 && info.nNumberOfLinks == 1;
}

}  // namespace

std::optional<std::string> ReadFileIfExists(const std::filesystem::path& path) {
    // Sharing read only: nobody may write the file while we load it.
    win::File file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
        ThrowOpen(path, error);
    }
    std::string bytes;
    if (const DWORD error = ReadAll(file.Get(), bytes); error != ERROR_SUCCESS) ThrowOpen(path, error);
    return bytes;
}

void ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    const std::wstring temporaryPath = TemporaryPathFor(path);
    // What an interrupted save left; when it cannot go, the save finds another way below.
    ::DeleteFileW(temporaryPath.c_str());

    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists) {
        // Windows refuses to replace a read-only file, but Wine lets a rename do it; ask first so
        // that both keep the user's protection.
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) ThrowReadOnly(path);
        // A symbolic link or a file with several names stays one, written through.
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !ReplaceableNow(path)) {
            RewriteInPlace(path, bytes);
            return;
        }
    }

    win::File file(::CreateFileW(temporaryPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        // A folder where we may not create files (System32 for most users) can still hold a
        // settings file we may write.
        if (exists) {
            RewriteInPlace(path, bytes);
            return;
        }
        ThrowCreate(path, error);
    }
    TemporaryFile temporary(temporaryPath);
    if (const DWORD error = WriteAll(file.Get(), bytes); error != ERROR_SUCCESS) ThrowCreate(path, error);
    // The data must be on disk before the file takes the settings file's place, or a power cut
    // could leave an empty file behind.
    if (!::FlushFileBuffers(file.Get())) ThrowCreate(path, ::GetLastError());
    if (!::CloseHandle(file.Release())) ThrowCreate(path, ::GetLastError());

    if (!exists) {
        if (!::MoveFileExW(temporaryPath.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
            ThrowCreate(path, ::GetLastError());
        }
        temporary.Keep();
        return;
    }

    if ((attributes & kKeptAttributes) != 0 &&
        !::SetFileAttributesW(temporaryPath.c_str(), attributes & kKeptAttributes)) {
        ThrowCreate(path, ::GetLastError());
    }
    // Unlike a rename, the replace keeps the old file's permissions, owner and attributes.
    if (!::ReplaceFileW(path.c_str(), temporaryPath.c_str(), nullptr, 0, nullptr, nullptr)) {
        const DWORD error = ::GetLastError();
        // Without a backup name this error means that the old file is gone and the new one
        // still has its temporary name: put it in its place.
        if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT &&
            ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            if (!::MoveFileExW(temporaryPath.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
                ThrowCreate(path, error);
            }
            temporary.Keep();
            return;
        }
        // Otherwise nothing changed (the old file's permissions may not pass to the new one, or
        // it may not be deleted); a file we may write still takes the new content.
        temporary.Remove();
        RewriteInPlace(path, bytes);
        return;
    }
    temporary.Keep();
}

bool FileReachable(const std::filesystem::path& path) {
    // The open a reader makes, sharing everything so that it disturbs nobody. A folder does not
    // open this way (no backup semantics), which is as well: it is no settings file.
    const win::File file(::CreateFileW(path.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) return true;
    const DWORD error = ::GetLastError();
    // Held by a save under way: it is there, and the read that follows says why it waits.
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

std::optional<std::filesystem::path> UserSettingsFolder() {
    // The known folder, not %APPDATA%: the environment is the caller's to change, and a saver
    // started by the system may not have it.
    PWSTR folder = nullptr;
    const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DONT_VERIFY, nullptr, &folder);
    std::optional<std::filesystem::path> result;
    if (SUCCEEDED(hr) && folder != nullptr && folder[0] != L'\0') {
        result = std::filesystem::path(std::wstring(folder)) / L"Mareto";
    }
    ::CoTaskMemFree(folder);
    return result;
}

void CreateFolderIfMissing(const std::filesystem::path& folder) noexcept {
    (void)::CreateDirectoryW(folder.c_str(), nullptr);
}

std::filesystem::path ModuleFileName() {
    const std::wstring shortName = win::ModulePath();
    if (shortName.empty()) {
        throw Exception("Cannot find the module file name. " + win::SystemErrorText(::GetLastError()));
    }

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
    return win::Narrow(path.native());
}

}  // namespace plat
