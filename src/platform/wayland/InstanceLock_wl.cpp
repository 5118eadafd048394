// Wayland half: a lock file in the user's runtime folder, named after the compositor's socket,
// so that one saver runs per session however often an idle daemon starts one. The lock is the
// kernel's (flock): it goes with the process, however that ends, and a file left behind holds
// nothing. It is taken once connected: the name comes from the connection itself, not from
// what the environment said (WAYLAND_DISPLAY may be a name or a path, WAYLAND_SOCKET a
// descriptor that names nothing).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Checked.h"
#include "platform/InstanceLock.h"
#include "platform/wayland/WaylandConnection.h"

namespace plat {

namespace {

// Longer names would pass NAME_MAX with the prefix and the suffix.
constexpr std::size_t kLongestName = 160;

// One file name for any bytes: letters, digits, '.' and '-' as they are, every other byte as
// '_' and two hex digits, so that no two sockets share a name and none is a path.
std::string Escaped(const std::string& raw) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name;
    for (const char c : raw) {
        const auto b = static_cast<unsigned char>(c);
        const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                           b == '.' || b == '-';
        if (plain) {
            name += c;
        } else {
            name += '_';
            name += kHex[b >> 4];
            name += kHex[b & 0xF];
        }
    }
    return name;
}

// The compositor's socket: the path its listening socket was bound to, which the kernel gives
// the peer of every connection to it. In the runtime folder (the usual case, WAYLAND_DISPLAY a
// name or that folder's path) its base name, as the compositor's own lock file is named;
// elsewhere the whole path. A socket with no path (a pair the compositor made and handed over
// in WAYLAND_SOCKET, or an abstract one): the compositor's process, which owns it for the
// session's life. Empty when not even that is known.
std::string SocketName(const std::string& runtime) {
    wl::Connection& c = wl::Conn();
    if (c.Display == nullptr) return {};
    const int fd = wl_display_get_fd(c.Display);
    sockaddr_un peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && peer.sun_family == AF_UNIX &&
        length > offsetof(sockaddr_un, sun_path) && peer.sun_path[0] != '\0') {
        const std::size_t most = std::min<std::size_t>(
            checked::Sub<std::size_t>(length, offsetof(sockaddr_un, sun_path)), sizeof peer.sun_path);
        std::string path(peer.sun_path, ::strnlen(peer.sun_path, most));
        const std::string folder = runtime.back() == '/' ? runtime : runtime + "/";
        if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path.find('/', folder.size()) == std::string::npos)
            path.erase(0, folder.size());
        std::string name = Escaped(path);
        if (name.size() <= kLongestName) return name;
    }
    ucred cred{};
    socklen_t credLength = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &credLength) == 0 && cred.pid > 0)
        return "pid-" + std::to_string(cred.pid);
    return {};
}

}  // namespace

struct InstanceLock::Impl {
    int fd = -1;
};

InstanceLock::InstanceLock(const std::string& name) : impl_(std::make_unique<Impl>()) {
    // Without a runtime folder there is nowhere private to agree in: run rather than refuse.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') return;
    const std::string socket = SocketName(runtime);
    if (socket.empty()) return;
    const std::string path = std::string(runtime) + "/" + name + "-" + socket + ".lock";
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
