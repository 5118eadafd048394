// Window calls over X11. The hack's window is its whole screen: the daemon hands over one
// window per monitor, so the "virtual screen" and the "primary screen" are both that window;
// on a root window spanning monitors, the monitor whose saver is being made.
// The daemon hides the cursor and keeps the window on top, so those calls do nothing here.

#include "base/Errors.h"
#include "platform/WindowApi.h"
#include "platform/x11/X11Connection.h"

namespace plat {

std::int32_t GetSystemMetric(SystemMetric m) {
    const x11::Connection& c = x11::Conn();
    return c.WholeWindow ? OneScreenMetric(m, c.Width, c.Height)
                         : OneScreenMetric(m, c.AreaWidth, c.AreaHeight);
}

void ShowWindowHide(WindowHandle) {}
void SetParentWindow(WindowHandle, WindowHandle) {}
void SetWindowStyle(WindowHandle, std::uint32_t) {}

bool IsWindowAlive(WindowHandle h) {
    const x11::Connection& c = x11::Conn();
    if (c.Dpy == nullptr || h == 0) return false;
    if (h == c.Win) return !c.Gone;
    XWindowAttributes a{};
    return XGetWindowAttributes(c.Dpy, h, &a) != 0;
}

Rect GetWindowRectOf(WindowHandle h) {
    const x11::Connection& c = x11::Conn();
    XWindowAttributes a{};
    if (c.Dpy == nullptr || h == 0 || XGetWindowAttributes(c.Dpy, h, &a) == 0) {
        throw Exception("Invalid window handle");
    }
    return Rect{a.x, a.y, a.x + a.width, a.y + a.height};
}

void ShowCursorStep(bool) {}
void SetWindowTopMost(WindowHandle, bool) {}

WindowHandle GetForegroundWindowHandle() {
    return 0;
}

void EnableWindowHandle(WindowHandle, bool) {}

bool IsWindowHandleEnabled(WindowHandle) {
    return true;
}

Rect WorkAreaOf(WindowHandle) {
    const x11::Connection& c = x11::Conn();
    return c.WholeWindow ? Rect{0, 0, c.Width, c.Height} : Rect{0, 0, c.AreaWidth, c.AreaHeight};
}

void ShellOpen(WindowHandle, const std::string&, const std::string&) {}

int SystemDpi() {
    return 96;
}

// The hack draws one pixel per pixel: the daemon's other hacks do too, whatever the screen.
// Forms here take no window messages, so nothing that arms a timer ever reaches them.
void SetWindowTimer(WindowHandle, std::uintptr_t, std::uint32_t) {}
void KillWindowTimer(WindowHandle, std::uintptr_t) {}

// The program's screen is one window: one monitor, so the window keeps its own DPI.
std::vector<MonitorInfo> Monitors() {
    return {MonitorInfo{Rect{0, 0, GetSystemMetric(SystemMetric::CxVirtualScreen),
                             GetSystemMetric(SystemMetric::CyVirtualScreen)},
                        SystemDpi()}};
}

int WindowDpi(WindowHandle) {
    return SystemDpi();
}

}  // namespace plat
