// Win32 half: the display's power through power-setting notifications, the session through
// the terminal services' session notifications.
#include "platform/AwayWatch.h"
#include "platform/win32/SessionInfo_win.h"
#include "platform/win32/Win32Util.h"
// After windows.h.
#include <versionhelpers.h>

#include <cstring>
#include <optional>

extern "C" DWORD WINAPI PowerSettingRegisterNotification(LPCGUID setting, DWORD flags, HANDLE recipient,
                                                        PHPOWERNOTIFY registration);
extern "C" DWORD WINAPI PowerSettingUnregisterNotification(HPOWERNOTIFY registration);

namespace plat {

static_assert(msg::kPowerBroadcast == WM_POWERBROADCAST && msg::kPbtPowerSettingChange == PBT_POWERSETTINGCHANGE &&
              msg::kWtsSessionChange == WM_WTSSESSION_CHANGE);
static_assert(wts::kDisconnected == WTSDisconnected);
static_assert(msg::kDisplayStateNow == WM_APP + 0x53);
static_assert(static_cast<UINT>(SessionChange::Lock) == WTS_SESSION_LOCK &&
              static_cast<UINT>(SessionChange::Unlock) == WTS_SESSION_UNLOCK &&
              static_cast<UINT>(SessionChange::ConsoleConnect) == WTS_CONSOLE_CONNECT &&
              static_cast<UINT>(SessionChange::ConsoleDisconnect) == WTS_CONSOLE_DISCONNECT &&
              static_cast<UINT>(SessionChange::RemoteConnect) == WTS_REMOTE_CONNECT &&
              static_cast<UINT>(SessionChange::RemoteDisconnect) == WTS_REMOTE_DISCONNECT);

namespace {

// Windows 8 and later report the display of the program's own session, which for a remote
// session is not the console's monitor; Windows 7 only the monitor's power. Both say 0 for off,
// 1 for on and 2 for dimmed. The console's display state (Windows 8 on) is read too, as a
// notification of it means the same, but never registered for: it tells of the physical monitor
// whatever session is shown on it.
constexpr GUID kSessionDisplayStatus = {
    0x2b84c20e, 0xad23, 0x4ddf, {0x93, 0xdb, 0x05, 0xff, 0xbd, 0x7e, 0xfc, 0xa5}};
constexpr GUID kConsoleDisplayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
constexpr GUID kMonitorPowerOn = {0x02731015, 0x4510, 0x4526, {0x99, 0xe6, 0xe5, 0xa1, 0x7e, 0xbd, 0x1a, 0xea}};

bool SameGuid(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

std::optional<std::uint32_t> DisplayStateIn(const POWERBROADCAST_SETTING* setting) {
    if (setting == nullptr || setting->DataLength < sizeof(DWORD)) return std::nullopt;
    if (!SameGuid(setting->PowerSetting, kSessionDisplayStatus) &&
        !SameGuid(setting->PowerSetting, kConsoleDisplayState) &&
        !SameGuid(setting->PowerSetting, kMonitorPowerOn))
        return std::nullopt;
    DWORD state = 0;
    std::memcpy(&state, setting->Data, sizeof(state));
    return state;
}

// The callback form of power-setting registration (powersetting.h, Windows 7 on, which MinGW's
// headers lack). Unlike the window form, it is documented to be called with the setting's
// current value at once after registering, which is how the watch learns the display's state
// at its start.
constexpr DWORD kDeviceNotifyCallback = 2;
using DeviceNotifyCallbackRoutine = ULONG(CALLBACK*)(PVOID context, ULONG type, PVOID setting);
struct DeviceNotifySubscribeParameters {
    DeviceNotifyCallbackRoutine Callback;
    PVOID Context;
};

// On a thread of the system's: the state goes to the window as a message of its own.
ULONG CALLBACK DisplayStateCallback(PVOID context, ULONG type, PVOID setting) {
    if (type != PBT_POWERSETTINGCHANGE) return ERROR_SUCCESS;
    if (const auto state = DisplayStateIn(static_cast<const POWERBROADCAST_SETTING*>(setting)))
        PostMessageW(static_cast<HWND>(context), msg::kDisplayStateNow, *state, 0);
    return ERROR_SUCCESS;
}

// The session's state now; a system that cannot tell (before Windows 7) counts as seen.
SessionState CurrentSession() {
    LPWSTR buffer = nullptr;
    DWORD bytes = 0;
    if (!WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, win::kWtsSessionInfoEx,
                                     &buffer, &bytes) ||
        buffer == nullptr)
        return {};
    SessionState state;
    const auto* info = reinterpret_cast<const win::WtsInfoEx*>(buffer);
    if (bytes >= sizeof(win::WtsInfoEx) && info->Level == 1) {
        state = SessionStateOf(info->Data.Level1.SessionFlags,
                               static_cast<std::uint32_t>(info->Data.Level1.SessionState),
                               !IsWindows8OrGreater());
    }
    WTSFreeMemory(buffer);
    return state;
}

}  // namespace

struct AwayWatch::Impl {
    HWND window = nullptr;
    HPOWERNOTIFY display = nullptr;
    // The callback registration that tells the display's state now, and what it calls.
    DeviceNotifySubscribeParameters subscription{};
    HPOWERNOTIFY displayNow = nullptr;
    bool session = false;
};

AwayWatch::AwayWatch(WindowHandle window) : impl_(std::make_unique<Impl>()) {
    Impl& i = *impl_;
    i.window = win::ToHwnd(window);
    // Each registration is worth having on its own; a system without one simply never pauses
    // for that reason. The window's registration tells of changes; the callback's tells the
    // state now, as its first call, and then changes too, which only repeat what the window
    // hears. Its message is posted at once, ahead of the worker's first step.
    const GUID* display = IsWindows8OrGreater() ? &kSessionDisplayStatus : &kMonitorPowerOn;
    i.display = RegisterPowerSettingNotification(i.window, display, DEVICE_NOTIFY_WINDOW_HANDLE);
    i.subscription = DeviceNotifySubscribeParameters{&DisplayStateCallback, i.window};
    if (PowerSettingRegisterNotification(display, kDeviceNotifyCallback, &i.subscription, &i.displayNow) !=
        ERROR_SUCCESS)
        i.displayNow = nullptr;
    i.session = WTSRegisterSessionNotification(i.window, NOTIFY_FOR_THIS_SESSION) != FALSE;
    // Looked at once registered: a change in between is then told twice rather than never.
    const SessionState now = CurrentSession();
    locked_ = now.Locked;
    disconnected_ = now.Disconnected;
}

AwayWatch::~AwayWatch() {
    Impl& i = *impl_;
    if (i.session) WTSUnRegisterSessionNotification(i.window);
    if (i.displayNow != nullptr) PowerSettingUnregisterNotification(i.displayNow);
    if (i.display != nullptr) UnregisterPowerSettingNotification(i.display);
}

std::optional<std::uint32_t> DisplayStateOf(const Message& m) {
    return DisplayStateIn(reinterpret_cast<const POWERBROADCAST_SETTING*>(m.LParam));
}

}  // namespace plat
