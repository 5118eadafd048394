// The saver on desktops of two monitors of different sizes (tools/desktop.sh brings each up;
// ctest runs one desktop per entry): it covers the virtual screen exactly, runs its trains
// on every monitor, keeps to two trains when the primary monitor is small, and a key ends it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "DesktopDriver.h"

using namespace e2e;

namespace {

constexpr auto kStart = 30s;
constexpr int kLaneHeight = 52;

struct Desktop {
    const char* Name;
    std::vector<RECT> Monitors;  // as Wine places them, the primary first
    std::size_t MaxTrains;       // four, or two when the primary is not taller than 600 pixels
};

void PrintTo(const Desktop& d, std::ostream* os) {
    *os << d.Name;
}

RECT Union(const std::vector<RECT>& rects) {
    RECT u = rects.front();
    for (const RECT& r : rects) UnionRect(&u, &u, &r);
    return u;
}

std::string Text(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) +
           "," + std::to_string(r.bottom) + ")";
}

RECT WindowRect(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return r;
}

class SaverOnDesktop : public testing::TestWithParam<Desktop> {
protected:
    void SetUp() override { BecomeDpiAware(); }
};

TEST_P(SaverOnDesktop, CoversTheVirtualScreenRunsTrainsOnEveryMonitorAndAKeyEnds) {
    const Desktop& desktop = GetParam();
    // The desktop is the one this row describes, or nothing below means anything.
    const std::vector<RECT> monitors = Monitors();
    ASSERT_EQ(monitors.size(), desktop.Monitors.size());
    for (std::size_t i = 0; i < monitors.size(); ++i)
        ASSERT_TRUE(EqualRect(&monitors[i], &desktop.Monitors[i]))
            << "monitor " << i << " is " << Text(monitors[i]);
    const RECT virtualScreen = Union(desktop.Monitors);

    SaverCopy copy;
    copy.WriteSettings("[Scrsrv_Main]\r\nFormation=4\r\nAddition=300\r\n");
    MoveCursor(5, 5);
    SaverProcess saver(copy.Exe(), L"/s");
    HWND w = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (HWND h : saver.VisibleTopWindows())
                if (WindowRect(h).right - WindowRect(h).left > 600) w = h;
            return w != nullptr;
        },
        kStart))
        << "no saver window";
    RECT r = WindowRect(w);
    EXPECT_TRUE(EqualRect(&r, &virtualScreen)) << "the window is at " << Text(r);

    // Over time trains show on every monitor, in at most MaxTrains lanes at any moment.
    std::set<std::size_t> monitorsWithTrains;
    std::size_t mostLanes = 0;
    WaitUntil(
        [&] {
            std::vector<Band> bands;
            for (std::size_t m = 0; m < monitors.size(); ++m) {
                const std::vector<Band> lit = LitBands(CaptureScreen(monitors[m]));
                if (!lit.empty()) monitorsWithTrains.insert(m);
                bands.insert(bands.end(), lit.begin(), lit.end());
            }
            for (const Band& b : bands) EXPECT_LE(b.Bottom - b.Top, kLaneHeight) << "band at " << b.Top;
            mostLanes = std::max(mostLanes, Lanes(bands, kLaneHeight).size());
            EXPECT_LE(Lanes(bands, kLaneHeight).size(), desktop.MaxTrains);
            return monitorsWithTrains.size() == monitors.size() && mostLanes == desktop.MaxTrains;
        },
        120s);
    EXPECT_EQ(monitorsWithTrains.size(), monitors.size()) << "trains showed on too few monitors";
    EXPECT_EQ(mostLanes, desktop.MaxTrains);

    r = WindowRect(w);
    EXPECT_TRUE(EqualRect(&r, &virtualScreen)) << "the window moved to " << Text(r);
    ASSERT_TRUE(WaitForeground(w, kStart)) << "the saver window never became the foreground window";
    PressKey(VK_SPACE);
    EXPECT_TRUE(saver.WaitExit(10s)) << "a key did not end the saver";
}

INSTANTIATE_TEST_SUITE_P(Desktops, SaverOnDesktop,
                         testing::Values(Desktop{"right", {{0, 0, 1920, 1080}, {1920, 0, 4480, 1440}}, 4},
                                         Desktop{"left", {{0, 0, 1920, 1080}, {-2560, 0, 0, 1440}}, 4},
                                         Desktop{"stacked", {{0, 0, 1024, 600}, {0, -800, 1280, 0}}, 2}),
                         [](const testing::TestParamInfo<Desktop>& row) {
                             return std::string(row.param.Name);
                         });

// The settings dialog opens on the monitor of the window that was in the foreground (Screen
// Saver Settings), centred in that monitor's work area, whichever side of the primary it is.
class DialogOnDesktop : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override { BecomeDpiAware(); }
};

LRESULT CALLBACK OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcW(h, m, w, l);
}

TEST_P(DialogOnDesktop, OpensCentredOnItsOwnersMonitor) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"MaretoDesktopOwner";
    RegisterClassW(&wc);
    const std::vector<RECT> monitors = Monitors();
    ASSERT_GE(monitors.size(), 2u);
    SaverCopy copy;
    for (std::size_t m = 0; m < monitors.size(); ++m) {
        SCOPED_TRACE("monitor " + std::to_string(m));
        HWND owner = CreateWindowExW(0, wc.lpszClassName, L"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                     monitors[m].left + 40, monitors[m].top + 40, 300, 200, nullptr, nullptr,
                                     wc.hInstance, nullptr);
        ASSERT_NE(owner, nullptr);
        SetForegroundWindow(owner);
        ASSERT_TRUE(WaitForeground(owner, kStart));
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONULL), &info));
        SaverProcess saver(copy.Exe(), L"/c");
        HWND dialog = nullptr;
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (HWND h : saver.VisibleTopWindows())
                    if (GetWindow(h, GW_OWNER) == owner) dialog = h;
                return dialog != nullptr;
            },
            kStart))
            << "no dialog";
        const RECT r = WindowRect(dialog);
        const RECT& work = info.rcWork;
        EXPECT_EQ(r.left, work.left + (work.right - work.left - (r.right - r.left)) / 2) << Text(r);
        EXPECT_EQ(r.top, work.top + (work.bottom - work.top - (r.bottom - r.top)) / 2) << Text(r);
        PostMessageW(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
        EXPECT_TRUE(saver.WaitExit(kStart));
        DestroyWindow(owner);
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, DialogOnDesktop, testing::Values("right", "left", "stacked"),
                         [](const testing::TestParamInfo<const char*>& row) { return std::string(row.param); });

}  // namespace
