// Window calls over Wayland. The screen a saver sees is the output it is made for, in logical
// pixels; its DPI carries the output's scale, so the saver draws every pixel as a k × k block.
// The surface covers its output above everything and the pointer is hidden over it, so the
// calls for those do nothing here.

#include "base/Errors.h"
#include "platform/wayland/WaylandHost.h"
#include "platform/WindowApi.h"

namespace plat {

namespace {

wl::OutputInfo Current() {
    const auto info = wl::DescribeOutput(wl::CurrentOutput());
    return info ? *info : wl::OutputInfo{};
}

}  // namespace

std::int32_t GetSystemMetric(SystemMetric m) {
    const wl::OutputInfo o = Current();
    return OneScreenMetric(m, o.Width, o.Height);
}

void ShowWindowHide(WindowHandle) {}
void SetParentWindow(WindowHandle, WindowHandle) {}
void SetWindowStyle(WindowHandle, std::uint32_t) {}

bool IsWindowAlive(WindowHandle h) {
    return wl::DescribeOutput(static_cast<wl::OutputId>(h)).has_value();
}

Rect GetWindowRectOf(WindowHandle h) {
    const auto o = wl::DescribeOutput(static_cast<wl::OutputId>(h));
    if (!o) throw Exception("Invalid window handle");
    return Rect{0, 0, o->Width, o->Height};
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
    const wl::OutputInfo o = Current();
    return Rect{0, 0, o.Width, o.Height};
}

void ShellOpen(WindowHandle, const std::string&, const std::string&) {}

int SystemDpi() {
    return 96;
}

// Forms here take no window messages, so nothing that arms a timer ever reaches them.
void SetWindowTimer(WindowHandle, std::uintptr_t, std::uint32_t) {}
void KillWindowTimer(WindowHandle, std::uintptr_t) {}

// The program's screen is one window: one monitor, so the window keeps its own DPI.
std::vector<MonitorInfo> Monitors() {
    return {MonitorInfo{Rect{0, 0, GetSystemMetric(SystemMetric::CxVirtualScreen),
                             GetSystemMetric(SystemMetric::CyVirtualScreen)},
                        SystemDpi()}};
}

int WindowDpi(WindowHandle h) {
    const auto o = wl::DescribeOutput(static_cast<wl::OutputId>(h));
    return SystemDpi() * (o ? o->Scale : 1);
}

}  // namespace plat
