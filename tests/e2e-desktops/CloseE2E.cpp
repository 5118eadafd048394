// How the saver and the dialog end, seen from outside on the plain desktop: any mouse button
// ends the saver, and the dialog hands the foreground back to the window that owned it.
#include <gtest/gtest.h>

#include "DesktopDriver.h"

using namespace e2e;

namespace {

constexpr auto kStart = 30s;

struct Button {
    const char* Name;
    DWORD Down;
    DWORD Up;
    DWORD Data;
};

void PrintTo(const Button& b, std::ostream* os) {
    *os << b.Name;
}

class AnyButton : public testing::TestWithParam<Button> {};

TEST_P(AnyButton, EndsTheSaver) {
    SaverCopy copy;
    copy.WriteSettings("[Scrsrv_Mareto]\r\nTrain=0\r\n");
    MoveCursor(5, 5);
    SaverProcess saver(copy.Exe(), L"/s");
    HWND w = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto windows = saver.VisibleTopWindows();
            if (!windows.empty()) w = windows.front();
            return w != nullptr;
        },
        kStart));
    ASSERT_TRUE(WaitForeground(w, kStart));
    INPUT in[2]{};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = GetParam().Down;
    in[1].mi.dwFlags = GetParam().Up;
    in[0].mi.mouseData = in[1].mi.mouseData = GetParam().Data;
    SendInput(2, in, sizeof(INPUT));
    EXPECT_TRUE(saver.WaitExit(10s)) << GetParam().Name << " did not end the saver";
}

INSTANTIATE_TEST_SUITE_P(Buttons, AnyButton,
                         testing::Values(Button{"Left", MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, 0},
                                         Button{"Right", MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, 0},
                                         Button{"Middle", MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP, 0},
                                         Button{"X1", MOUSEEVENTF_XDOWN, MOUSEEVENTF_XUP, XBUTTON1},
                                         Button{"X2", MOUSEEVENTF_XDOWN, MOUSEEVENTF_XUP, XBUTTON2}),
                         [](const testing::TestParamInfo<Button>& row) {
                             return std::string(row.param.Name);
                         });

// When the dialog hides, the system activates the window it was owned by only if that window
// is enabled by then; otherwise the foreground goes to some other window, or none.
TEST(SettingsDialog, GivesTheForegroundBackToItsOwner) {
    for (const UINT button : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(button == IDOK ? "OK" : "Cancel");
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"MaretoCloseOwner";
        RegisterClassW(&wc);
        HWND owner = CreateWindowExW(0, L"MaretoCloseOwner", L"Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                                     10, 300, 200, nullptr, nullptr, wc.hInstance, nullptr);
        SetForegroundWindow(owner);
        ASSERT_TRUE(WaitForeground(owner, kStart));
        // A window of our own after the owner in the Z order: what the system picks instead.
        HWND other = CreateWindowExW(0, L"MaretoCloseOwner", L"Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400,
                                     10, 300, 200, nullptr, nullptr, wc.hInstance, nullptr);
        SetForegroundWindow(owner);
        ASSERT_TRUE(WaitForeground(owner, kStart));

        SaverCopy copy;
        SaverProcess saver(copy.Exe(), L"/c");
        HWND dialog = nullptr;
        ASSERT_TRUE(WaitUntil(
            [&] {
                const auto windows = saver.VisibleTopWindows();
                if (!windows.empty()) dialog = windows.front();
                return dialog != nullptr && GetForegroundWindow() == dialog;
            },
            kStart));
        ASSERT_EQ(GetWindow(dialog, GW_OWNER), owner);
        PostMessageW(GetDlgItem(dialog, static_cast<int>(button)), BM_CLICK, 0, 0);
        ASSERT_TRUE(saver.WaitExit(kStart));
        PumpFor(200ms);
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_EQ(GetForegroundWindow(), owner) << "the foreground went to " << GetForegroundWindow();
        DestroyWindow(other);
        DestroyWindow(owner);
        PumpFor(100ms);
    }
}

}  // namespace
