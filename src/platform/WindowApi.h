#pragma once
// The few window-system calls our windows make directly, by name, with their plain
// semantics. The in-memory build records them so that native tests can check them.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Bitmap.h"

namespace plat {

using WindowHandle = std::uintptr_t;

// Window, extended and class styles by their Win32 values (some are part of the host
// protocol), for code that does not see the Win32 headers; WindowApi_win.cpp checks them.
namespace style {
constexpr std::uint32_t kPopup = 0x80000000;
constexpr std::uint32_t kChild = 0x40000000;
constexpr std::uint32_t kVisible = 0x10000000;
constexpr std::uint32_t kDisabled = 0x08000000;
constexpr std::uint32_t kClipSiblings = 0x04000000;
constexpr std::uint32_t kClipChildren = 0x02000000;
constexpr std::uint32_t kCaption = 0x00C00000;  // title bar and thin border
constexpr std::uint32_t kTabStop = 0x00010000;
constexpr std::uint32_t kExDlgModalFrame = 0x00000001;
constexpr std::uint32_t kExTopmost = 0x00000008;
constexpr std::uint32_t kExClientEdge = 0x00000200;
constexpr std::uint32_t kExControlParent = 0x00010000;
constexpr std::uint32_t kClassVRedraw = 0x0001;
constexpr std::uint32_t kClassHRedraw = 0x0002;
constexpr std::uint32_t kClassDblClks = 0x0008;
constexpr std::uint32_t kClassParentDc = 0x0080;
}  // namespace style

enum class SystemMetric {
    XVirtualScreen,
    YVirtualScreen,
    CxVirtualScreen,
    CyVirtualScreen,
    CxScreen,
    CyScreen,
};

[[nodiscard]] std::int32_t GetSystemMetric(SystemMetric m);
// The metric on a system whose screen is one window of this size at the origin (the Linux
// programs: the daemon's window, or one output), where virtual and primary screen coincide.
[[nodiscard]] std::int32_t OneScreenMetric(SystemMetric m, std::int32_t width, std::int32_t height) noexcept;
void ShowWindowHide(WindowHandle h);
void SetParentWindow(WindowHandle child, WindowHandle parent);
// SetWindowLong(GWL_STYLE): replaces every style bit.
void SetWindowStyle(WindowHandle h, std::uint32_t style);
[[nodiscard]] bool IsWindowAlive(WindowHandle h);
// Screen coordinates, frame included. Raises plat::Exception when h names no window.
[[nodiscard]] Rect GetWindowRectOf(WindowHandle h);
// ShowCursor: one step of the display count.
void ShowCursorStep(bool show);
// SetWindowPos with HWND_TOPMOST / HWND_NOTOPMOST, SWP_NOMOVE | SWP_NOSIZE.
void SetWindowTopMost(WindowHandle h, bool topMost);
[[nodiscard]] WindowHandle GetForegroundWindowHandle();
void EnableWindowHandle(WindowHandle h, bool enable);
[[nodiscard]] bool IsWindowHandleEnabled(WindowHandle h);
// The work area (the screen less the taskbar and docked bars, in screen coordinates) of the
// monitor that the window lies on most, or of the primary monitor for no window.
[[nodiscard]] Rect WorkAreaOf(WindowHandle h);
// ShellExecute with the verb "open"; the result is not looked at.
void ShellOpen(WindowHandle owner, const std::string& target, const std::string& directory);
// SetTimer: a timer message with this id after `ms` milliseconds, and every `ms` after until
// killed; arming it again starts the wait afresh.
void SetWindowTimer(WindowHandle h, std::uintptr_t id, std::uint32_t ms);
void KillWindowTimer(WindowHandle h, std::uintptr_t id);
// Logical pixels per inch of the system (96 at 100 %).
[[nodiscard]] int SystemDpi();
// One monitor of the desk: where it lies on the virtual screen and its pixels per inch.
struct MonitorInfo {
    Rect Bounds;
    int Dpi = 96;
};
// Every monitor of the desk, in the system's order. Where the system has no per-monitor DPI
// (before Windows 8.1), every monitor has the system's.
[[nodiscard]] std::vector<MonitorInfo> Monitors();
// The pixels per inch that the system gives this window (on systems without per-window DPI,
// the system's).
[[nodiscard]] int WindowDpi(WindowHandle h);

}  // namespace plat
