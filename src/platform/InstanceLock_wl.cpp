// Wayland half: a lock file in the user's runtime folder, named after the compositor's socket,
// so that one saver runs per session however often an idle daemon starts one. The lock is the
// kernel's (flock): it goes with the process, however that ends, and a file left behind holds
// nothing.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/InstanceLock.h"

namespace plat {

namespace {

// The compositor's socket name as one file name (it may be given as a path).
std::string DisplayName() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    std::string name = display != nullptr && display[0] != '\0' ? display : "wayland-0";
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return name;
}

}  // namespace

struct InstanceLock::Impl {
    int fd = -1;
};

InstanceLock::InstanceLock(const std::string& name) : impl_(std::make_unique<Impl>()) {
    // Without a runtime folder there is nowhere private to agree in: run rather than refuse.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') return;
    const std::string path = std::string(runtime) + "/" + name + "-" + DisplayName() + ".lock";
    impl_->fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (impl_->fd < 0) return;
    int rc = 0;
    while ((rc = ::flock(impl_->fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0 && errno == EWOULDBLOCK) first_ = false;
}

InstanceLock::~InstanceLock() {
    if (impl_->fd >= 0) ::close(impl_->fd);
}

}  // namespace plat
