// The saver on a desk of two monitors at 100 % and 200 %, through the Win32 half: the monitor
// table and the monitors' DPIs are stand-ins for the system's (Wine has one DPI for every
// monitor), the windows, their engines and their drawing are real.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "../common/ImportPatch.h"
#include "engine/UthrScrSrv.h"
#include "platform/Application.h"
#include "platform/RunMode.h"
#include "ui/UfrmScrSrv.h"

namespace {

// Two halves of the screen as two monitors, the right one at 200 %.
struct FakeMonitor {
    RECT Bounds;
    UINT Dpi;
};
std::vector<FakeMonitor> g_monitors;

HMONITOR ToMonitor(std::size_t i) {
    return reinterpret_cast<HMONITOR>(static_cast<ULONG_PTR>(0x4D00 + i));
}
const FakeMonitor* FromMonitor(HMONITOR h) {
    const auto i = reinterpret_cast<ULONG_PTR>(h) - 0x4D00;
    return i < g_monitors.size() ? &g_monitors[i] : nullptr;
}

decltype(&EnumDisplayMonitors) g_enumDisplayMonitors = nullptr;
BOOL WINAPI FakeEnumDisplayMonitors(HDC, LPCRECT, MONITORENUMPROC proc, LPARAM data) {
    for (std::size_t i = 0; i < g_monitors.size(); ++i) {
        RECT r = g_monitors[i].Bounds;
        if (!proc(ToMonitor(i), nullptr, &r, data)) break;
    }
    return TRUE;
}

decltype(&GetMonitorInfoW) g_getMonitorInfo = nullptr;
BOOL WINAPI FakeGetMonitorInfo(HMONITOR h, LPMONITORINFO info) {
    const FakeMonitor* m = FromMonitor(h);
    if (m == nullptr) return g_getMonitorInfo(h, info);
    info->rcMonitor = m->Bounds;
    info->rcWork = m->Bounds;
    info->dwFlags = h == ToMonitor(0) ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

HRESULT WINAPI FakeGetDpiForMonitor(HMONITOR h, int, UINT* x, UINT* y) {
    const FakeMonitor* m = FromMonitor(h);
    if (m == nullptr) return E_INVALIDARG;
    *x = *y = m->Dpi;
    return S_OK;
}

decltype(&GetProcAddress) g_getProcAddress = nullptr;
FARPROC WINAPI FakeGetProcAddress(HMODULE module, LPCSTR name) {
    if (reinterpret_cast<ULONG_PTR>(name) > 0xFFFF && std::strcmp(name, "GetDpiForMonitor") == 0)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&FakeGetDpiForMonitor));
    return g_getProcAddress(module, name);
}

void PumpFor(std::chrono::milliseconds d) {
    const auto end = std::chrono::steady_clock::now() + d;
    MSG m{};
    while (std::chrono::steady_clock::now() < end) {
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

// Pumps until every window has been drawn again since `before`, or the deadline passes.
bool PumpUntilAllRedrawn(const std::vector<TfrmScrSrv*>& windows, const std::vector<int>& before,
                         std::chrono::seconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        bool all = true;
        for (std::size_t i = 0; i < windows.size(); ++i) all = all && windows[i]->RepaintCount() > before[i];
        if (all) return true;
        PumpFor(std::chrono::milliseconds(20));
    }
    return false;
}

RECT WindowRectOf(TfrmScrSrv& f) {
    RECT r{};
    GetWindowRect(reinterpret_cast<HWND>(f.Handle()), &r);
    return r;
}

TEST(MonitorWindows, EachMonitorHasItsOwnWindowAtItsOwnScaleAndInputOnOneEndsAll) {
    const int w = GetSystemMetrics(SM_CXSCREEN);
    const int h = GetSystemMetrics(SM_CYSCREEN);
    g_monitors = {{RECT{0, 0, w / 2, h}, 96}, {RECT{w / 2, 0, w, h}, 192}};
    // Set before the saver's first look at the monitors, which keeps the DPI function it finds.
    const testutil::ImportPatch enumPatch("user32.dll", "EnumDisplayMonitors", &FakeEnumDisplayMonitors,
                                          g_enumDisplayMonitors);
    const testutil::ImportPatch infoPatch("user32.dll", "GetMonitorInfoW", &FakeGetMonitorInfo,
                                          g_getMonitorInfo);
    const testutil::ImportPatch procPatch("kernel32.dll", "GetProcAddress", &FakeGetProcAddress,
                                          g_getProcAddress);
    ASSERT_TRUE(enumPatch.Set() && infoPatch.Set() && procPatch.Set());

    plat::Application::Instance().Initialize();
    IsPreview = false;
    // As start-up makes it: the application's main form, whose close ends the process.
    plat::Application::Instance().CreateForm(frmScrSrv);
    TfrmScrSrv* const form = frmScrSrv;
    form->Show();
    ASSERT_EQ(form->FMonitorWindows.size(), 1u);
    TfrmScrSrv& second = *form->FMonitorWindows[0];
    const std::vector<TfrmScrSrv*> windows{form, &second};

    const RECT first = WindowRectOf(*form);
    const RECT other = WindowRectOf(second);
    EXPECT_EQ(std::vector<LONG>({first.left, first.top, first.right, first.bottom}),
              std::vector<LONG>({0, 0, w / 2, h}));
    EXPECT_EQ(std::vector<LONG>({other.left, other.top, other.right, other.bottom}),
              std::vector<LONG>({w / 2, 0, w, h}));
    EXPECT_EQ(form->PixelScale(), 1);
    EXPECT_EQ(second.PixelScale(), 2);
    EXPECT_EQ(form->FEngine->ScreenClientHeight, h);
    EXPECT_EQ(second.FEngine->ScreenClientHeight, h / 2);

    // Both run: each is drawn again and again.
    for (int round = 0; round < 3; ++round) {
        const std::vector<int> before{form->RepaintCount(), second.RepaintCount()};
        ASSERT_TRUE(PumpUntilAllRedrawn(windows, before, std::chrono::seconds(30))) << "round " << round;
    }

    // A key on the second monitor's window ends both.
    SendMessageW(reinterpret_cast<HWND>(second.Handle()), WM_KEYDOWN, 'A', 0);
    EXPECT_TRUE(form->FEngine->Finished());
    EXPECT_TRUE(second.FEngine->Finished());
    EXPECT_TRUE(plat::Application::Instance().Terminated());

    // As the process ends: the destroy handler frees the other window.
    TthrScrSrv* engine = form->FEngine;
    plat::Application::Instance().DestroyMainForm();
    EXPECT_TRUE(form->FMonitorWindows.empty());
    delete engine;
}

}  // namespace
