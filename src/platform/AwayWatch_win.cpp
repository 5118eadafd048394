// Win32 half: the display's power through power-setting notifications, the session through
// the terminal services' session notifications.
#include "platform/AwayWatch.h"
#include "platform/Win32Util.h"
// After windows.h.
#include <wtsapi32.h>

#include <cstring>

namespace plat {

static_assert(msg::kPowerBroadcast == WM_POWERBROADCAST && msg::kPbtPowerSettingChange == PBT_POWERSETTINGCHANGE &&
              msg::kWtsSessionChange == WM_WTSSESSION_CHANGE);
static_assert(static_cast<UINT>(SessionChange::Lock) == WTS_SESSION_LOCK &&
              static_cast<UINT>(SessionChange::Unlock) == WTS_SESSION_UNLOCK &&
              static_cast<UINT>(SessionChange::ConsoleConnect) == WTS_CONSOLE_CONNECT &&
              static_cast<UINT>(SessionChange::ConsoleDisconnect) == WTS_CONSOLE_DISCONNECT &&
              static_cast<UINT>(SessionChange::RemoteConnect) == WTS_REMOTE_CONNECT &&
              static_cast<UINT>(SessionChange::RemoteDisconnect) == WTS_REMOTE_DISCONNECT);

namespace {

// Windows 8 and later report the console's display; Windows 7 only the monitor's power, which
// later systems still send. Both say 0 for off and 1 for on, so either may speak.
constexpr GUID kConsoleDisplayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
constexpr GUID kMonitorPowerOn = {0x02731015, 0x4510, 0x4526, {0x99, 0xe6, 0xe5, 0xa1, 0x7e, 0xbd, 0x1a, 0xea}};

bool SameGuid(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

}  // namespace

struct AwayWatch::Impl {
    HWND window = nullptr;
    HPOWERNOTIFY display = nullptr;
    HPOWERNOTIFY monitor = nullptr;
    bool session = false;
};

AwayWatch::AwayWatch(WindowHandle window) : impl_(std::make_unique<Impl>()) {
    Impl& i = *impl_;
    i.window = win::ToHwnd(window);
    // Each registration is worth having on its own; a system without one simply never pauses
    // for that reason.
    i.display = RegisterPowerSettingNotification(i.window, &kConsoleDisplayState, DEVICE_NOTIFY_WINDOW_HANDLE);
    i.monitor = RegisterPowerSettingNotification(i.window, &kMonitorPowerOn, DEVICE_NOTIFY_WINDOW_HANDLE);
    i.session = WTSRegisterSessionNotification(i.window, NOTIFY_FOR_THIS_SESSION) != FALSE;
}

AwayWatch::~AwayWatch() {
    Impl& i = *impl_;
    if (i.session) WTSUnRegisterSessionNotification(i.window);
    if (i.monitor != nullptr) UnregisterPowerSettingNotification(i.monitor);
    if (i.display != nullptr) UnregisterPowerSettingNotification(i.display);
}

std::optional<std::uint32_t> DisplayStateOf(const Message& m) {
    const auto* setting = reinterpret_cast<const POWERBROADCAST_SETTING*>(m.LParam);
    if (setting == nullptr || setting->DataLength < sizeof(DWORD)) return std::nullopt;
    if (!SameGuid(setting->PowerSetting, kConsoleDisplayState) && !SameGuid(setting->PowerSetting, kMonitorPowerOn))
        return std::nullopt;
    DWORD state = 0;
    std::memcpy(&state, setting->Data, sizeof(state));
    return state;
}

}  // namespace plat
