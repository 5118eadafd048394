// In-memory window calls: recorded, with the screen a test configures.
#include <string>

#include "base/Checked.h"
#include "base/Errors.h"
#include "platform/memory/InMemory.h"
#include "platform/WindowApi.h"

namespace plat {

namespace mem {
// One log for the whole process, made on first use. The functions below take their answers from it
// and write to it, so what one test leaves there the next one sees.
WindowApiLog& Log() {
    static WindowApiLog log;
    return log;
}
}  // namespace mem

namespace {
void Record(std::string call) {
    mem::Log().Calls.push_back(std::move(call));
}
}  // namespace

std::int32_t GetSystemMetric(SystemMetric m) {
    // at() throws for a metric with no entry, rather than answering 0.
    return mem::Log().Metrics.at(m);
}

void ShowWindowHide(WindowHandle h) {
    Record("ShowWindow(" + std::to_string(h) + ",SW_HIDE)");
}

void SetParentWindow(WindowHandle child, WindowHandle parent) {
    Record("SetParent(" + std::to_string(child) + "," + std::to_string(parent) + ")");
}

void SetWindowStyle(WindowHandle h, std::uint32_t s) {
    Record("SetWindowLong(" + std::to_string(h) + ",GWL_STYLE," + std::to_string(s) + ")");
}

bool IsWindowAlive(WindowHandle h) {
    // Handles are not tracked: every one but 0 counts as alive, whatever was called on it before.
    return h != 0;
}

Rect GetWindowRectOf(WindowHandle h) {
    if (h == 0) throw Exception("Invalid window handle");
    return mem::Log().WindowRect;
}

void ShowCursorStep(bool show) {
    // A running count, not a flag: from 0, two hides give -2 and one show then gives -1.
    mem::Log().CursorCount += show ? 1 : -1;
    Record(show ? "ShowCursor(TRUE)" : "ShowCursor(FALSE)");
}

void SetWindowTopMost(WindowHandle h, bool topMost) {
    Record("SetWindowPos(" + std::to_string(h) + (topMost ? ",HWND_TOPMOST)" : ",HWND_NOTOPMOST)"));
}

WindowHandle GetForegroundWindowHandle() {
    return mem::Log().Foreground;
}

void EnableWindowHandle(WindowHandle h, bool enable) {
    Record("EnableWindow(" + std::to_string(h) + (enable ? ",TRUE)" : ",FALSE)"));
}

bool IsWindowHandleEnabled(WindowHandle) {
    // Does not follow EnableWindowHandle, which only records its call: a window disabled there
    // still reads as enabled here.
    return true;
}

Rect WorkAreaOf(WindowHandle h) {
    const auto& areas = mem::Log().WorkAreas;
    // A window's own entry wins; the shared WorkArea answers for the rest.
    const auto it = areas.find(h);
    return it != areas.end() ? it->second : mem::Log().WorkArea;
}

void ShellOpen(WindowHandle, const std::string& target, const std::string&) {
    Record("ShellExecute(open," + target + ")");
}

int SystemDpi() {
    return mem::Log().Dpi;
}

void SetWindowTimer(WindowHandle, std::uintptr_t id, std::uint32_t ms) {
    // Keyed by id alone, so the same id set for a second window overwrites the first one's
    // interval. Timers are not in Calls.
    mem::Log().Timers[id] = ms;
}

void KillWindowTimer(WindowHandle, std::uintptr_t id) {
    mem::Log().Timers.erase(id);
}

std::vector<MonitorInfo> Monitors() {
    const mem::WindowApiLog& log = mem::Log();
    if (!log.Monitors.empty()) return log.Monitors;
    // With no monitors configured, the virtual screen becomes a single one: left -1920 and width
    // 3840 give a right edge of 1920.
    const std::int32_t left = log.Metrics.at(SystemMetric::XVirtualScreen);
    const std::int32_t top = log.Metrics.at(SystemMetric::YVirtualScreen);
    return {MonitorInfo{Rect{left, top, checked::Add(left, log.Metrics.at(SystemMetric::CxVirtualScreen)),
                             checked::Add(top, log.Metrics.at(SystemMetric::CyVirtualScreen))},
                        log.Dpi}};
}

int WindowDpi(WindowHandle) {
    return mem::Log().Dpi;
}

}  // namespace plat
