#pragma once
// What Windows would answer about one file where Wine cannot be made to answer so: Wine keeps
// no administrator's rights on a file (it reports rights made from the file's Unix mode, and a
// read-only attribute is that mode without its write bits) and has no network folder to go
// offline. Stand-ins for the program's own imports give the answer: the file's security
// descriptor, which the system's real access check then judges, or the error of every open.
#include <windows.h>
// After windows.h.
#include <sddl.h>

#include <filesystem>
#include <optional>
#include <string>

#include "ImportPatch.h"

namespace testutil {

namespace faults {
inline std::wstring securedFile;
inline const wchar_t* sddl = nullptr;
inline std::wstring unreachableFile;
inline DWORD unreachableError = 0;

using GetFileSecurityFn = BOOL(WINAPI*)(LPCWSTR, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR, DWORD, LPDWORD);
using CreateFileFn = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
using GetFileAttributesFn = DWORD(WINAPI*)(LPCWSTR);
inline GetFileSecurityFn getFileSecurity = nullptr;
inline CreateFileFn createFile = nullptr;
inline GetFileAttributesFn getFileAttributes = nullptr;

inline bool Names(const std::wstring& file, LPCWSTR path) {
    return !file.empty() && path != nullptr && lstrcmpiW(file.c_str(), path) == 0;
}

inline BOOL WINAPI GetFileSecurityStandIn(LPCWSTR path, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR out,
                                          DWORD length, LPDWORD needed) {
    if (!Names(securedFile, path)) return getFileSecurity(path, what, out, length, needed);
    PSECURITY_DESCRIPTOR sd = nullptr;
    ULONG size = 0;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, &size)) return FALSE;
    *needed = size;
    const bool fits = length >= size && out != nullptr;
    if (fits) CopyMemory(out, sd, size);
    LocalFree(sd);
    if (!fits) SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return fits ? TRUE : FALSE;
}

inline HANDLE WINAPI CreateFileStandIn(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                                       DWORD how, DWORD flags, HANDLE templ) {
    if (!Names(unreachableFile, path)) return createFile(path, access, share, sa, how, flags, templ);
    SetLastError(unreachableError);
    return INVALID_HANDLE_VALUE;
}

// A file held by another program still tells its attributes.
inline DWORD WINAPI GetFileAttributesStandIn(LPCWSTR path) {
    if (!Names(unreachableFile, path) || unreachableError == ERROR_SHARING_VIOLATION)
        return getFileAttributes(path);
    SetLastError(unreachableError);
    return INVALID_FILE_ATTRIBUTES;
}
}  // namespace faults

// The file's security descriptor, as GetFileSecurityW reports it, is `sddl` (owner, group and
// access list) for the object's life.
class ReportedRights {
public:
    ReportedRights(const std::filesystem::path& file, const wchar_t* sddl)
        : patch_("advapi32.dll", "GetFileSecurityW", &faults::GetFileSecurityStandIn, faults::getFileSecurity) {
        faults::securedFile = file.native();
        faults::sddl = sddl;
    }
    ~ReportedRights() { faults::securedFile.clear(); }
    ReportedRights(const ReportedRights&) = delete;
    ReportedRights& operator=(const ReportedRights&) = delete;
    [[nodiscard]] bool Set() const { return patch_.Set(); }

private:
    ImportPatch<faults::GetFileSecurityFn> patch_;
};

// Every open of the file, and every look at its attributes, fails with `error` for the
// object's life, as for a copy in a redirected folder whose server has gone.
class UnreachableFile {
public:
    UnreachableFile(const std::filesystem::path& file, DWORD error)
        : open_("kernel32.dll", "CreateFileW", &faults::CreateFileStandIn, faults::createFile),
          attributes_("kernel32.dll", "GetFileAttributesW", &faults::GetFileAttributesStandIn,
                      faults::getFileAttributes) {
        faults::unreachableFile = file.native();
        faults::unreachableError = error;
    }
    ~UnreachableFile() { faults::unreachableFile.clear(); }
    UnreachableFile(const UnreachableFile&) = delete;
    UnreachableFile& operator=(const UnreachableFile&) = delete;
    [[nodiscard]] bool Set() const { return open_.Set() && attributes_.Set(); }

private:
    ImportPatch<faults::CreateFileFn> open_;
    ImportPatch<faults::GetFileAttributesFn> attributes_;
};

// A file of the user's own: everyone, the user included, may do anything with it.
inline constexpr wchar_t kUsersOwnFile[] = L"O:BAG:BAD:(A;;FA;;;WD)";

}  // namespace testutil
