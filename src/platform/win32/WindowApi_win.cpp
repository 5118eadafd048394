/*
 * Thin Win32 implementations of the portable window functions: handles are turned into HWND on the
 * way in, and rectangles and DPI values into the portable types on the way out. Failure is handled
 * by case: reading a window's rectangle or starting a timer throws with the system's text, while
 * the DPI and work area queries fall back to broader values. DPI goes from the monitor's or
 * window's own value to the system's, and at last to 96.
 */
#include "platform/win32/Win32Util.h"
// After windows.h.
#include <shellapi.h>

#include <vector>

#include "base/Errors.h"
#include "platform/Form.h"
#include "platform/WindowApi.h"

namespace plat {

// The portable constants reach Win32 untranslated, as in SetWindowStyle, so a value that differs
// from the system's must stop the build.
static_assert(style::kPopup == WS_POPUP && style::kChild == WS_CHILD && style::kVisible == WS_VISIBLE &&
              style::kDisabled == WS_DISABLED && style::kClipSiblings == WS_CLIPSIBLINGS &&
              style::kClipChildren == WS_CLIPCHILDREN && style::kCaption == WS_CAPTION &&
              style::kTabStop == WS_TABSTOP);
static_assert(style::kExDlgModalFrame == WS_EX_DLGMODALFRAME && style::kExTopmost == WS_EX_TOPMOST &&
              style::kExClientEdge == WS_EX_CLIENTEDGE && style::kExControlParent == WS_EX_CONTROLPARENT);
static_assert(style::kClassVRedraw == CS_VREDRAW && style::kClassHRedraw == CS_HREDRAW &&
              style::kClassDblClks == CS_DBLCLKS && style::kClassParentDc == CS_PARENTDC);
static_assert(msg::kActivateApp == WM_ACTIVATEAPP && msg::kDisplayChange == WM_DISPLAYCHANGE &&
              msg::kDpiChanged == WM_DPICHANGED && msg::kTimer == WM_TIMER);
// Windows 8.1's headers and later; the build's (Windows 7) may lack the name.
static_assert(msg::kDpiChangedAfterParent == 0x02E3);

using win::ToHwnd;

std::int32_t GetSystemMetric(SystemMetric m) {
    // Indexed by the enumerator's value: the entries must stay in the order of SystemMetric, and a
    // new enumerator needs an entry here.
    static constexpr int kIndex[] = {SM_XVIRTUALSCREEN,  SM_YVIRTUALSCREEN, SM_CXVIRTUALSCREEN,
                                     SM_CYVIRTUALSCREEN, SM_CXSCREEN,       SM_CYSCREEN};
    return GetSystemMetrics(kIndex[static_cast<int>(m)]);
}

void ShowWindowHide(WindowHandle h) {
    ShowWindow(ToHwnd(h), SW_HIDE);
}

void SetParentWindow(WindowHandle child, WindowHandle parent) {
    SetParent(ToHwnd(child), ToHwnd(parent));
}

// Replaces the whole style word; bits missing from s are cleared, so a caller changing one bit
// must pass the others too.
void SetWindowStyle(WindowHandle h, std::uint32_t s) {
    SetWindowLongPtrW(ToHwnd(h), GWL_STYLE, static_cast<LONG_PTR>(s));
}

bool IsWindowAlive(WindowHandle h) {
    return h != 0 && IsWindow(ToHwnd(h)) != FALSE;
}

Rect GetWindowRectOf(WindowHandle h) {
    RECT r{};
    if (!GetWindowRect(ToHwnd(h), &r)) throw Exception(win::SystemErrorText(GetLastError()));
    return Rect{r.left, r.top, r.right, r.bottom};
}

// The system keeps a display count, not a flag: each call moves it by one, and the cursor shows
// while it is at least 0. Two hides therefore need two shows to undo them.
void ShowCursorStep(bool show) {
    ShowCursor(show ? TRUE : FALSE);
}

void SetWindowTopMost(WindowHandle h, bool topMost) {
    // The zero position and size are ignored because of the two flags; only the stacking order
    // changes.
    SetWindowPos(ToHwnd(h), topMost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

WindowHandle GetForegroundWindowHandle() {
    return win::FromHwnd(GetForegroundWindow());
}

void EnableWindowHandle(WindowHandle h, bool enable) {
    EnableWindow(ToHwnd(h), enable ? TRUE : FALSE);
}

bool IsWindowHandleEnabled(WindowHandle h) {
    return IsWindowEnabled(ToHwnd(h)) != FALSE;
}

Rect WorkAreaOf(WindowHandle h) {
    MONITORINFO info{};
    // GetMonitorInfoW fails unless the size is set beforehand.
    info.cbSize = sizeof(info);
    const HMONITOR monitor = MonitorFromWindow(ToHwnd(h), MONITOR_DEFAULTTOPRIMARY);
    if (monitor != nullptr && GetMonitorInfoW(monitor, &info))
        return Rect{info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
    // Without monitor information, the primary monitor's work area stands in; r stays all zero if
    // that query fails too.
    RECT r{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return Rect{r.left, r.top, r.right, r.bottom};
}

void ShellOpen(WindowHandle owner, const std::string& target, const std::string& directory) {
    ShellExecuteW(ToHwnd(owner), L"open", win::Widen(target).c_str(), L"", win::Widen(directory).c_str(),
                  SW_SHOWNORMAL);
}

void SetWindowTimer(WindowHandle h, std::uintptr_t id, std::uint32_t ms) {
    // With no callback, the ticks arrive as WM_TIMER messages at the window. Setting an id already
    // in use on that window replaces its timer.
    if (SetTimer(ToHwnd(h), id, ms, nullptr) == 0)
        throw EOutOfResources(win::SystemErrorText(GetLastError()));
}

void KillWindowTimer(WindowHandle h, std::uintptr_t id) {
    KillTimer(ToHwnd(h), id);
}

namespace {
BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    // GetDpiForMonitor (shcore.dll) exists from Windows 8.1 on; its effective DPI is the
    // monitor's own for a per-monitor aware process, as the manifest declares the saver.
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    // Looked up once, at the first monitor, and kept; the library stays loaded because the pointer
    // into it is reused by later enumerations.
    static const auto getDpiForMonitor = [] {
        const HMODULE shcore = LoadLibraryW(L"shcore.dll");
        return shcore == nullptr ? nullptr
                                 : reinterpret_cast<GetDpiForMonitorFn>(
                                       reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
    }();
    constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI
    auto& monitors = *reinterpret_cast<std::vector<MonitorInfo>*>(data);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    // A monitor that cannot be described is left out; returning TRUE keeps the enumeration going
    // to the next one.
    if (!GetMonitorInfoW(monitor, &info)) return TRUE;
    // Zero marks an unknown DPI, which Monitors() replaces before the list reaches its caller.
    int dpi = 0;
    UINT x = 0;
    UINT y = 0;
    if (getDpiForMonitor != nullptr && SUCCEEDED(getDpiForMonitor(monitor, kEffectiveDpi, &x, &y)) && y > 0 &&
        y <= 0x7FFF)
        dpi = static_cast<int>(y);
    // Filled in with the system's after the enumeration: one device context, not one a monitor.
    monitors.push_back(MonitorInfo{
        Rect{info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom}, dpi});
    return TRUE;
}
}  // namespace

std::vector<MonitorInfo> Monitors() {
    std::vector<MonitorInfo> monitors;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
    int systemDpi = 0;
    for (MonitorInfo& m : monitors) {
        if (m.Dpi > 0) continue;
        // Asked at most once per call, and only if needed: with monitors at 144, 0 and 0, the
        // first keeps its value, the second triggers the query and the third reuses the result.
        if (systemDpi == 0) systemDpi = SystemDpi();
        m.Dpi = systemDpi;
    }
    return monitors;
}

int WindowDpi(WindowHandle h) {
    // GetDpiForWindow exists from Windows 10 1607 on; the saver runs on older systems too.
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    // user32.dll is already loaded in a process with windows, so its handle is enough and no
    // reference is taken.
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow != nullptr) {
        const UINT dpi = getDpiForWindow(ToHwnd(h));
        // Zero is the call's answer for an invalid window; the system's DPI is used then.
        if (dpi > 0) return static_cast<int>(dpi);
    }
    return SystemDpi();
}

int SystemDpi() {
    // A null window gives the screen's DC, which is released when dc goes out of scope.
    const win::WindowDc dc = win::GetWindowDc(nullptr);
    const int dpi = dc ? GetDeviceCaps(dc.Get(), LOGPIXELSY) : 96;
    return dpi > 0 ? dpi : 96;
}

}  // namespace plat
