#include "DesktopDriver.h"

#include <algorithm>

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

Screenshot CaptureRect(const RECT& r) {
    Screenshot s;
    s.Left = r.left;
    s.Top = r.top;
    s.Width = r.right - r.left;
    s.Height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = s.Width;
    bi.bmiHeader.biHeight = -s.Height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, s.Width, s.Height, screen, s.Left, s.Top, SRCCOPY);
    GdiFlush();
    const auto* p = static_cast<const std::uint32_t*>(bits);
    s.Pixels.assign(p, p + static_cast<std::size_t>(s.Width) * static_cast<std::size_t>(s.Height));
    for (auto& px : s.Pixels) px &= 0x00FFFFFFu;
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return s;
}

std::vector<Band> LitBands(const Screenshot& s) {
    std::vector<Band> bands;
    bool inBand = false;
    for (int y = 0; y < s.Height; ++y) {
        const auto row = s.Pixels.begin() + static_cast<std::ptrdiff_t>(y) * s.Width;
        const bool lit = std::any_of(row, row + s.Width, [](std::uint32_t p) { return p != 0; });
        if (lit && inBand) {
            bands.back().Bottom = s.Top + y + 1;
        } else if (lit) {
            bands.push_back(Band{s.Top + y, s.Top + y + 1});
        }
        inBand = lit;
    }
    return bands;
}

bool WaitForeground(HWND w, std::chrono::milliseconds deadline) {
    return WaitUntil([&] { return GetForegroundWindow() == w; }, deadline);
}

std::string Narrow(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

}  // namespace e2e
