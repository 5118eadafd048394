// POSIX file access, with the same semantics as the Win32 half: a missing file reads as
// nothing; a save goes through a temporary file and a rename, or rewrites the file in place
// where no file can be created beside it or a rename would cut a link. The Linux programs and
// the native tests share it; where the program and its settings live is each one's own
// (ModulePaths_posix.cpp, memory/ModulePaths_mem.cpp).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/Errors.h"
#include "platform/FileIO.h"

namespace plat {
namespace {

[[noreturn]] void ThrowOpen(const std::filesystem::path& path, int err) {
    throw EFOpenError("Cannot open file \"" + PathText(path) + "\". " + std::strerror(err));
}

[[noreturn]] void ThrowCreate(const std::filesystem::path& path, int err) {
    std::string text = "Cannot create file \"" + PathText(path) + "\". " + std::strerror(err);
    // POSIX has no read-only attribute apart from the permissions: a mode that denies us
    // writing is the system's refusal, as an ACL is on Windows (unless the file is ours).
    if (err == EACCES || err == EPERM || err == EROFS) throw EFCreateRefused(std::move(text));
    throw EFCreateError(std::move(text));
}

class Fd {
public:
    explicit Fd(int fd) noexcept : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    [[nodiscard]] int Get() const noexcept { return fd_; }
    int Release() noexcept { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Removes the temporary file of a save that did not complete.
class TempFile {
public:
    explicit TempFile(std::filesystem::path path) : path_(std::move(path)) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() { Remove(); }
    void Remove() noexcept {
        if (!path_.empty()) ::unlink(path_.c_str());
        path_.clear();
    }
    void Keep() noexcept { path_.clear(); }

private:
    std::filesystem::path path_;
};

// 0, or the errno that stopped the write.
int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// 0, or the errno that stopped the read.
int ReadAll(int fd, std::string& bytes) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

// As the Win32 half: the file's own inode keeps its mode, owner and links; the space is taken
// before the first byte changes, and a failed write puts the old bytes back.
void RewriteInPlace(const std::filesystem::path& path, std::string_view bytes) {
    Fd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (fd.Get() < 0) ThrowCreate(path, errno);
    std::string old;
    if (const int err = ReadAll(fd.Get(), old); err != 0) ThrowCreate(path, err);
    const auto newSize = static_cast<off_t>(bytes.size());
    const auto oldSize = static_cast<off_t>(old.size());
    if (newSize > oldSize) {
        if (const int err = ::posix_fallocate(fd.Get(), 0, newSize); err != 0) {
            // Undoing is best effort: the error reported is the one that stopped the write.
            if (::ftruncate(fd.Get(), oldSize) != 0) {
            }
            ThrowCreate(path, err);
        }
    }
    int err = ::lseek(fd.Get(), 0, SEEK_SET) < 0 ? errno : WriteAll(fd.Get(), bytes);
    if (err == 0 && ::ftruncate(fd.Get(), newSize) != 0) err = errno;
    if (err == 0 && ::fsync(fd.Get()) != 0) err = errno;
    if (err != 0) {
        if (::lseek(fd.Get(), 0, SEEK_SET) == 0 && WriteAll(fd.Get(), old) == 0 &&
            ::ftruncate(fd.Get(), oldSize) != 0) {
        }
        (void)::fsync(fd.Get());
        ThrowCreate(path, err);
    }
    if (::close(fd.Release()) != 0) ThrowCreate(path, errno);
}

}  // namespace

std::optional<std::string> ReadFileIfExists(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;  // no file, or no such folder
        ThrowOpen(path, errno);
    }
    std::string bytes;
    if (const int err = ReadAll(fd.Get(), bytes); err != 0) ThrowOpen(path, err);
    return bytes;
}

void ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path temp = path;
    temp += ".saving.tmp";
    // What an interrupted save left; when it cannot go, the save finds another way below.
    ::unlink(temp.c_str());

    struct stat old {};
    const bool exists = ::lstat(path.c_str(), &old) == 0;
    if (exists) {
        // A read-only target stays as it is, as on Windows, although POSIX would let a rename
        // replace it. The owner may give the file its write permission back, so for them it is
        // their own protection, as a read-only attribute they may lift is on Windows.
        if (::access(path.c_str(), W_OK) != 0) {
            const int err = errno;
            if (err == EACCES && old.st_uid == ::geteuid())
                throw EFCreateError("Cannot create file \"" + PathText(path) + "\". " + std::strerror(err));
            ThrowCreate(path, err);
        }
        // A symbolic link or a file with several names stays one, written through.
        if (S_ISLNK(old.st_mode) || (S_ISREG(old.st_mode) && old.st_nlink > 1)) {
            RewriteInPlace(path, bytes);
            return;
        }
    }

    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.Get() < 0) {
        const int err = errno;
        // A folder that takes no new files can still hold a settings file we may write.
        if (exists) {
            RewriteInPlace(path, bytes);
            return;
        }
        ThrowCreate(path, err);
    }
    TempFile guard{temp};
    if (const int err = WriteAll(fd.Get(), bytes); err != 0) ThrowCreate(path, err);
    // Keep the old file's permissions, as the Win32 half's replace keeps its ACL.
    if (exists && ::fchmod(fd.Get(), old.st_mode & 07777) != 0) ThrowCreate(path, errno);
    if (::fsync(fd.Get()) != 0) ThrowCreate(path, errno);
    if (::close(fd.Release()) != 0) ThrowCreate(path, errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        guard.Remove();
        // Nothing changed; a file we may write still takes the new content.
        if (exists && S_ISREG(old.st_mode)) {
            RewriteInPlace(path, bytes);
            return;
        }
        ThrowCreate(path, err);
    }
    guard.Keep();
}

bool FileReachable(const std::filesystem::path& path) {
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) return false;
    struct stat st {};
    return ::fstat(fd.Get(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void CreateFolderIfMissing(const std::filesystem::path& folder) noexcept {
    (void)::mkdir(folder.c_str(), 0777);
}

std::string PathText(const std::filesystem::path& path) {
    return path.string();
}

}  // namespace plat
