// POSIX file access for native builds, with the same semantics as the Win32 half: a missing
// file reads as nothing, a save goes through a temporary file and a rename.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/Errors.h"
#include "platform/FileIO.h"

namespace plat {
namespace {

std::mutex g_moduleMutex;
std::filesystem::path g_moduleFileName;

[[noreturn]] void ThrowOpen(const std::filesystem::path& path, int err) {
    throw EFOpenError("Cannot open file \"" + PathText(path) + "\". " + std::strerror(err));
}

[[noreturn]] void ThrowCreate(const std::filesystem::path& path, int err) {
    throw EFCreateError("Cannot create file \"" + PathText(path) + "\". " + std::strerror(err));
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
    ~TempFile() {
        if (!kept_) ::unlink(path_.c_str());
    }
    void Keep() noexcept { kept_ = true; }

private:
    std::filesystem::path path_;
    bool kept_ = false;
};

}  // namespace

std::optional<std::string> ReadFileIfExists(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;  // no file, or no such folder
        ThrowOpen(path, errno);
    }
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowOpen(path, errno);
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

void ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    std::string suffix = ".";
    suffix.append(std::to_string(::getpid())).append("-").append(std::to_string(counter++)).append(".tmp");
    std::filesystem::path temp = path;
    temp += suffix;

    // A read-only target stays as it is, as on Windows, although POSIX would let a rename
    // replace it.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) ThrowCreate(path, errno);

    TempFile guard{temp};
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.Get() < 0) {
        guard.Keep();  // not ours: it existed already or was never created
        ThrowCreate(path, errno);
    }
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd.Get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowCreate(path, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fsync(fd.Get()) != 0) ThrowCreate(path, errno);
    if (::close(fd.Release()) != 0) ThrowCreate(path, errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) ThrowCreate(path, errno);
    guard.Keep();
}

std::filesystem::path ModuleFileName() {
    {
        const std::lock_guard lock(g_moduleMutex);
        if (!g_moduleFileName.empty()) return g_moduleFileName;
    }
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw Exception("Cannot find the module file name: " + ec.message());
    return self;
}

std::string PathText(const std::filesystem::path& path) {
    return path.string();
}

namespace mem {
void SetModuleFileName(const std::filesystem::path& path) {
    const std::lock_guard lock(g_moduleMutex);
    g_moduleFileName = path;
}
}  // namespace mem

}  // namespace plat
