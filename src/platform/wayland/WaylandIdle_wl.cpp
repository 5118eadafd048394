// The compositor's idle notifications (ext_idle_notifier_v1), for the idle mode: one asked
// at a time, whose "idled" the program hears at the end of the loop's round.
#include <algorithm>
#include <utility>

#include "base/Errors.h"
#include "platform/wayland/WaylandHostState.h"

namespace plat::wl {
namespace {

void OnIdled(void* data, ext_idle_notification_v1*) {
    static_cast<IdleState*>(data)->IdledDue = true;
}

// The user is back: only what ends the saver ends the cover, and each round asks afresh.
void OnResumed(void*, ext_idle_notification_v1*) {}

const ext_idle_notification_v1_listener kIdleListener = {&OnIdled, &OnResumed};

void DropIdleNotification(IdleState& idle) {
    if (idle.Notification != nullptr) ext_idle_notification_v1_destroy(idle.Notification);
    idle.Notification = nullptr;
    idle.IdledDue = false;
}

}  // namespace

void BindIdleNotifier(HostState& h, wl_registry* registry, std::uint32_t name, std::uint32_t version) {
    // Only the idle mode asks; binding costs nothing until then.
    h.Idle.Notifier = static_cast<ext_idle_notifier_v1*>(
        wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, std::min(version, std::uint32_t{1})));
}

void WatchIdle(HostState& h, std::uint32_t timeoutMs) {
    if (h.Idle.Notifier == nullptr || h.Input.Seat == nullptr)
        throw Exception("The compositor lacks ext_idle_notifier_v1");
    DropIdleNotification(h.Idle);
    h.Idle.Notification = ext_idle_notifier_v1_get_idle_notification(h.Idle.Notifier, timeoutMs, h.Input.Seat);
    ext_idle_notification_v1_add_listener(h.Idle.Notification, &kIdleListener, &h.Idle);
}

void ReleaseIdle(IdleState& idle) {
    DropIdleNotification(idle);
    if (idle.Notifier != nullptr) ext_idle_notifier_v1_destroy(idle.Notifier);
    idle.Notifier = nullptr;
}

void ApplyIdleChanges(HostState& h) {
    if (std::exchange(h.Idle.IdledDue, false) && h.On.Idled) h.On.Idled();
    if (std::exchange(h.CoverEndedDue, false) && h.On.CoverEnded) h.On.CoverEnded();
}

}  // namespace plat::wl
