// The X11 half never reports the screen away. Under the daemon the hack is the picture of the
// locked screen, so a locked session is one that is seen; an X client is told of no console
// switch; and the display's power state has no notification that Debian 12's libXext can ask
// for (DPMS reports it only when asked), so knowing it would mean polling the server.
#include "platform/AwayWatch.h"

namespace plat {

struct AwayWatch::Impl {};

AwayWatch::AwayWatch(WindowHandle) : impl_(std::make_unique<Impl>()) {}

AwayWatch::~AwayWatch() = default;

// No power notification reaches an X11 window.
std::optional<std::uint32_t> DisplayStateOf(const Message&) {
    return std::nullopt;
}

}  // namespace plat
