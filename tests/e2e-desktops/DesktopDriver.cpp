/*
 * Wraps the Win32 calls the desktop tests share. Monitors and LitBands both answer in screen
 * coordinates, so their results can be compared directly, while WaitForeground polls until the
 * window is in front or the deadline passes.
 */
#include "DesktopDriver.h"

namespace e2e {

void BecomeDpiAware() {
    SetProcessDPIAware();
}

namespace {
// A named callback: the system calls it with its own calling convention, which a lambda lacks
// on 32-bit Windows.
BOOL CALLBACK CollectMonitor(HMONITOR m, HDC, LPRECT, LPARAM lp) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(m, &info);
    auto& list = *reinterpret_cast<std::vector<RECT>*>(lp);
    if ((info.dwFlags & MONITORINFOF_PRIMARY) != 0) {
        // Enumeration order does not promise the primary first, so it is inserted at the front.
        list.insert(list.begin(), info.rcMonitor);
    } else {
        list.push_back(info.rcMonitor);
    }
    return TRUE;
}
}  // namespace

std::vector<RECT> Monitors() {
    std::vector<RECT> out;
    EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&out));
    return out;
}

std::vector<Band> LitBands(const Screenshot& s) {
    std::vector<Band> bands = NonBlackBands(s);
    for (Band& b : bands) {
        // Bands come in picture rows: with Top = 100, rows 10 to 62 become 110 to 162.
        b.Top += s.Top;
        b.Bottom += s.Top;
    }
    return bands;
}

bool WaitForeground(HWND w, std::chrono::milliseconds deadline) {
    return WaitUntil([&] { return GetForegroundWindow() == w; }, deadline);
}

std::string Narrow(const std::wstring& text) {
    // The explicit length leaves the terminator out of n, so nothing needs trimming afterwards.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

}  // namespace e2e
