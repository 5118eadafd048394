// Over sd-bus, on a private connection to the session bus. The watch's signal comes to us
// alone (the monitor sends it to the watch's owner), and the monitor drops a client's watches
// when it leaves the bus, so none is removed at the end.
#include <systemd/sd-bus.h>
#include <time.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "base/Checked.h"
#include "base/Errors.h"
#include "platform/wayland/MutterIdleMonitor.h"

namespace plat {
namespace {

constexpr const char* kService = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kInterface = "org.gnome.Mutter.IdleMonitor";
// A monitor that does not answer within this is as good as none.
constexpr std::uint64_t kCallTimeoutUs = 5'000'000;

std::uint64_t MonotonicUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return checked::Add(checked::Mul(checked::Narrow<std::uint64_t>(now.tv_sec), std::uint64_t{1'000'000}),
                        checked::Narrow<std::uint64_t>(now.tv_nsec / 1000));
}

}  // namespace

struct MutterIdleMonitor::Impl {
    sd_bus* Bus = nullptr;
    sd_bus_slot* Match = nullptr;
    std::uint32_t TimeoutMs = 0;
    std::uint32_t Watch = 0;  // 0: none
    bool Fired = false;

    ~Impl() {
        sd_bus_slot_unref(Match);
        sd_bus_flush_close_unref(Bus);
    }

    // The watch's id, or 0 when the monitor is not there or refuses.
    std::uint32_t AddWatch() const {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        std::uint32_t id = 0;
        const std::uint64_t interval = TimeoutMs;
        if (sd_bus_call_method(Bus, kService, kPath, kInterface, "AddIdleWatch", &error, &reply, "t",
                               interval) >= 0)
            (void)sd_bus_message_read(reply, "u", &id);
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return id;
    }

    // A C callback: nothing may be thrown through it.
    static int OnWatchFired(sd_bus_message* m, void* data, sd_bus_error*) noexcept {
        auto& self = *static_cast<Impl*>(data);
        std::uint32_t id = 0;
        if (sd_bus_message_read(m, "u", &id) >= 0 && id != 0 && id == self.Watch) self.Fired = true;
        return 0;
    }
};

MutterIdleMonitor::MutterIdleMonitor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MutterIdleMonitor::~MutterIdleMonitor() = default;

std::unique_ptr<MutterIdleMonitor> MutterIdleMonitor::Open(std::uint32_t timeoutMs) {
    auto impl = std::make_unique<Impl>();
    impl->TimeoutMs = timeoutMs;
    if (sd_bus_open_user(&impl->Bus) < 0) return nullptr;
    (void)sd_bus_set_method_call_timeout(impl->Bus, kCallTimeoutUs);
    // The signal is matched before the watch exists, so that none can pass unseen.
    if (sd_bus_match_signal(impl->Bus, &impl->Match, kService, kPath, kInterface, "WatchFired",
                            &Impl::OnWatchFired, impl.get()) < 0)
        return nullptr;
    impl->Watch = impl->AddWatch();
    if (impl->Watch == 0) return nullptr;
    return std::unique_ptr<MutterIdleMonitor>(new MutterIdleMonitor(std::move(impl)));
}

bool MutterIdleMonitor::Serve() {
    int r = 0;
    while ((r = sd_bus_process(impl_->Bus, nullptr)) > 0) {
    }
    if (r < 0) throw Exception("The session bus went away: " + std::string(std::strerror(-r)));
    return std::exchange(impl_->Fired, false);
}

void MutterIdleMonitor::Rearm() {
    const std::uint32_t old = std::exchange(impl_->Watch, 0);
    impl_->Fired = false;
    if (old != 0) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        (void)sd_bus_call_method(impl_->Bus, kService, kPath, kInterface, "RemoveWatch", &error, nullptr, "u",
                                 old);
        sd_bus_error_free(&error);
    }
    impl_->Watch = impl_->AddWatch();
    if (impl_->Watch == 0) throw Exception("GNOME's idle monitor refused a new watch");
}

int MutterIdleMonitor::Fd() const {
    return sd_bus_get_fd(impl_->Bus);
}

short MutterIdleMonitor::PollEvents() const {
    const int events = sd_bus_get_events(impl_->Bus);
    return events < 0 ? 0 : static_cast<short>(events);
}

int MutterIdleMonitor::TimeoutMs() const {
    std::uint64_t until = 0;
    if (sd_bus_get_timeout(impl_->Bus, &until) < 0 || until == UINT64_MAX) return -1;
    const std::uint64_t now = MonotonicUs();
    if (until <= now) return 0;
    // Rounded up: waking a little early would only find the time not yet come.
    const std::uint64_t ms = checked::Add(checked::Sub(until, now), std::uint64_t{999}) / 1000;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace plat
