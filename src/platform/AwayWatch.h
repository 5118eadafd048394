#pragma once
// Whether anyone can see the screen: not while the display is off, the session is locked, or
// the session has been switched away from the console (or its remote connection dropped). The
// window it watches for hands it every message; the Win32 half registers that window for the
// system's notifications and unregisters it when the watch goes. Session notifications tell
// only of changes, so the watch begins with the session's state as it is when the watch is
// made; the display's comes from the system's first answer to a registration that is
// documented to give the current value at once (Win32), posted to the window.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/Form.h"
#include "platform/WindowApi.h"

namespace plat {

class AwayWatch {
public:
    // Begins with the session's state as it is now.
    explicit AwayWatch(WindowHandle window);
    ~AwayWatch();
    AwayWatch(const AwayWatch&) = delete;
    AwayWatch& operator=(const AwayWatch&) = delete;

    // A message the watched window received; true when it was a notification of the display's
    // power or the session's state (it still goes on to the window's default handling).
    bool Handle(const Message& m);
    [[nodiscard]] bool Away() const { return displayOff_ || locked_ || disconnected_ || unseen_; }
    // Called when the watch learns of a change by itself, not from a message the window
    // received (the Wayland half hears it from the compositor): the window asks Away() again.
    void OnChange(std::function<void()> changed) { changed_ = std::move(changed); }

private:
    struct Impl;  // the system's registrations
    std::unique_ptr<Impl> impl_;
    bool displayOff_ = false;
    bool locked_ = false;
    bool disconnected_ = false;
    bool unseen_ = false;  // the compositor shows the window nowhere (Wayland)
    std::function<void()> changed_;
};

namespace msg {
constexpr std::uint32_t kPowerBroadcast = 0x0218;
constexpr std::uintptr_t kPbtPowerSettingChange = 0x8013;
constexpr std::uint32_t kWtsSessionChange = 0x02B1;
// The display's power state as the watch learns it outside a window notification (wParam: 0
// off, 1 on, 2 dimmed), posted to the watched window.
constexpr std::uint32_t kDisplayStateNow = 0x8000 + 0x53;  // WM_APP + 0x53
}  // namespace msg

// The session changes that matter here, by their Win32 values.
enum class SessionChange : std::uintptr_t {
    ConsoleConnect = 0x1,
    ConsoleDisconnect = 0x2,
    RemoteConnect = 0x3,
    RemoteDisconnect = 0x4,
    Lock = 0x7,
    Unlock = 0x8,
};

// What a session's extended information (WTSSessionInfoEx, level 1) says of it.
struct SessionState {
    bool Locked = false;
    bool Disconnected = false;
};
// Its SessionFlags and SessionState, by their Win32 values. Windows 7 and Server 2008 R2 report
// the lock flags the wrong way round; an unknown lock state counts as unlocked, since a saver
// that pauses for nothing leaves a black screen.
[[nodiscard]] SessionState SessionStateOf(std::int32_t sessionFlags, std::uint32_t connectState,
                                          bool lockFlagsReversed);
namespace wts {
constexpr std::int32_t kSessionStateLock = 0;
constexpr std::int32_t kSessionStateUnlock = 1;
constexpr std::uint32_t kDisconnected = 4;
}  // namespace wts

// The display's power state carried by a power-setting notification: 0 off, 1 on, 2 dimmed;
// nothing for a setting we do not watch. Each half reads its own form of the notification.
[[nodiscard]] std::optional<std::uint32_t> DisplayStateOf(const Message& m);

}  // namespace plat
