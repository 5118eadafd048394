#pragma once
// GNOME's idle monitor on the session bus (org.gnome.Mutter.IdleMonitor): where the session's
// idleness comes from when the compositor offers no ext_idle_notifier_v1. One watch at a
// time; the program sleeps on the bus's descriptor with the compositor's. Wayland build only;
// its users see no sd-bus header.
#ifndef MARETO_WAYLAND
#error "Wayland build only"
#endif
#include <cstdint>
#include <memory>

namespace plat {

class MutterIdleMonitor {
public:
    // Connects to the session bus and asks for a watch that fires once the session has been
    // idle for timeoutMs; null when there is no session bus or no idle monitor on it.
    [[nodiscard]] static std::unique_ptr<MutterIdleMonitor> Open(std::uint32_t timeoutMs);
    ~MutterIdleMonitor();
    MutterIdleMonitor(const MutterIdleMonitor&) = delete;
    MutterIdleMonitor& operator=(const MutterIdleMonitor&) = delete;

    // Handles what has come on the bus, read or queued, and tells whether the watch fired since
    // the last call. Raises plat::Exception when the bus went away.
    [[nodiscard]] bool Serve();
    // Drops the watch and asks for a new one, counted from now.
    void Rearm();

    // What to sleep on: the descriptor, its poll events and the longest wait (-1: none; there
    // is one only while a call of ours waits for its answer).
    [[nodiscard]] int Fd() const;
    [[nodiscard]] short PollEvents() const;
    [[nodiscard]] int TimeoutMs() const;

private:
    struct Impl;
    explicit MutterIdleMonitor(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace plat
