// Wayland half: the compositor tells no one of displays or locks, but it asks for a surface's
// next frame only while it shows it: the host tells the watch of the saver drawing on an
// output (the window handle is the output's id) when its frames stop coming and when they come
// again, and the watch tells its window.
#include "platform/AwayWatch.h"
#include "platform/wayland/WaylandConnection.h"

namespace plat {

struct AwayWatch::Impl final : wl::SeenListener {
    AwayWatch& Watch;

    explicit Impl(AwayWatch& watch) : Watch(watch) {}
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() = default;

    // From the loop, outside any event handler.
    void SeenChanged(bool seen) override {
        Watch.unseen_ = !seen;
        if (Watch.changed_) Watch.changed_();
    }
};

AwayWatch::AwayWatch(WindowHandle window) : impl_(std::make_unique<Impl>(*this)) {
    unseen_ = wl::WatchSeen(static_cast<wl::OutputId>(window), impl_.get());
}

AwayWatch::~AwayWatch() {
    wl::UnwatchSeen(impl_.get());
}

// No Win32 notification reaches a Wayland window.
std::optional<std::uint32_t> DisplayStateOf(const Message&) {
    return std::nullopt;
}

}  // namespace plat
