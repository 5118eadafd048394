// The saver as the screen-saver host and the user see it, under Wine on an X server.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "HostDriver.h"
#include "SaverProbe.h"

using namespace e2e;

namespace {

constexpr auto kStart = 30s;   // Wine can be slow to start a process on a busy machine
constexpr auto kPrompt = 10s;  // "promptly" for an exit on input
constexpr int kLane = 52;      // the height of every sprite, so of every strip
// A picture of the whole screen is 8 MB and takes Wine about half a second: a pause between
// two leaves the shared cores to the saver.
constexpr auto kPictureEvery = 100ms;

// Bands of non-black rows where trains run; empty until the first step has drawn.
std::vector<Band> WaitForTrains(std::chrono::milliseconds deadline) {
    std::vector<Band> bands;
    WaitUntil(
        [&] {
            bands = NonBlackBands(CaptureScreen());
            return !bands.empty();
        },
        deadline, kPictureEvery);
    return bands;
}

// Keys go to the foreground window: without it a key press tests nothing.
::testing::AssertionResult ComesToTheForeground(HWND w) {
    if (WaitUntil([&] { return GetForegroundWindow() == w; }, kStart)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the saver window is not in the foreground, so no key would reach it";
}

// Mouse input goes to the window under the pointer.
::testing::AssertionResult UnderThePointer(const SaverProcess& p) {
    POINT at{};
    GetCursorPos(&at);
    DWORD pid = 0;
    GetWindowThreadProcessId(WindowFromPoint(at), &pid);
    if (pid == p.Id()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window under the pointer at (" << at.x << ", " << at.y
                                         << ") is not the saver's, so no mouse input would reach it";
}

const char kFourTrains[] = "[Scrsrv_Main]\r\nFormation=4\r\nAddition=300\r\n";

TEST(SaverMode, CoversVirtualScreenOnTopAndRunsTrainsInLanes) {
    SaverCopy copy;
    copy.WriteSettings(kFourTrains);
    MoveCursor(5, 5);
    SaverProcess saver(copy.Exe(), L"/s", true);
    const SaverProbe probe(saver);
    saver.Resume();
    HWND w = WaitForSaverWindow(saver, kStart);
    ASSERT_NE(w, nullptr) << "no saver window";
    EXPECT_GT(probe.Shown(), 0) << "the probe that finds no window in the quiet cases does not see this one";

    RECT r{};
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, GetSystemMetrics(SM_XVIRTUALSCREEN));
    EXPECT_EQ(r.top, GetSystemMetrics(SM_YVIRTUALSCREEN));
    EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYVIRTUALSCREEN));
    EXPECT_NE(GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);

    ASSERT_TRUE(ComesToTheForeground(w));

    const std::vector<Band> bands = WaitForTrains(20s);
    ASSERT_FALSE(bands.empty()) << "no train appeared";

    // Over time the four trains show in four lanes at once, never in more, and no lane is
    // higher than a sprite. (All four are on screen at once in about a third of the pictures.)
    std::size_t most = 0;
    const bool allFour = WaitUntil(
        [&] {
            const std::vector<Band> seen = NonBlackBands(CaptureScreen());
            for (const Band& b : seen) EXPECT_LE(b.Bottom - b.Top, kLane) << "band at " << b.Top;
            const std::size_t lanes = Lanes(seen, kLane).size();
            EXPECT_LE(lanes, 4u);
            most = std::max(most, lanes);
            return most == 4;
        },
        60s, kPictureEvery);
    EXPECT_TRUE(allFour) << "the trains never showed in more than " << most << " lane(s) at once";

    // The trains move: a later picture of a lane that holds a train differs. The lane is
    // picked again until its own picture shows the train, which may leave it in between.
    RECT rows{};
    Screenshot first;
    const bool inLane = WaitUntil(
        [&] {
            const std::vector<Band> now = NonBlackBands(CaptureScreen());
            if (now.empty()) return false;
            const Band lane = Lanes(now, kLane).front();
            rows = RECT{GetSystemMetrics(SM_XVIRTUALSCREEN), r.top + lane.Top,
                        GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                        r.top + lane.Bottom};
            first = CaptureScreen(rows);
            return !NonBlackBands(first).empty();
        },
        20s, kPictureEvery);
    ASSERT_TRUE(inLane) << "no lane held a train in its own picture";
    EXPECT_TRUE(WaitUntil([&] { return CaptureScreen(rows).Pixels != first.Pixels; }, 10s));

    // The host's request to start a screen saver is swallowed while we are the target.
    EXPECT_EQ(SendMessageW(w, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 1);
    EXPECT_TRUE(saver.Running());

    PressKey(VK_SPACE);
    EXPECT_TRUE(saver.WaitExit(kPrompt)) << "a key did not end the saver";
}

TEST(SaverMode, NoTrainsEnabledKeepsTheScreenBlackAndAClickEnds) {
    SaverCopy copy;
    copy.WriteSettings("[Scrsrv_Mareto]\r\nTrain=0\r\n");
    MoveCursor(5, 5);
    SaverProcess saver(copy.Exe(), L"/s");
    ASSERT_NE(WaitForSaverWindow(saver, kStart), nullptr);
    // Longer than many steps of the motion loop.
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < end) {
        EXPECT_TRUE(NonBlackBands(CaptureScreen()).empty());
        PumpFor(250ms);
    }
    ASSERT_TRUE(UnderThePointer(saver));
    ClickLeft();
    EXPECT_TRUE(saver.WaitExit(kPrompt)) << "a click did not end the saver";
}

TEST(SaverMode, OnePixelMovesAreToleratedTwoPixelsEnd) {
    SaverCopy copy;
    const int x0 = 400, y0 = 300;
    MoveCursor(x0, y0);
    SaverProcess saver(copy.Exe(), L"/s", true);
    SaverProbe probe(saver);
    saver.Resume();
    HWND w = WaitForSaverWindow(saver, kStart);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(UnderThePointer(saver));
    // Whether the first position seen is (x0, y0) or the first of these, every one of them
    // stays within one pixel of it. Each is judged once the saver has handled it.
    const POINT small[] = {{x0 + 1, y0}, {x0 + 1, y0 + 1}, {x0, y0 + 1}, {x0, y0}, {x0 + 1, y0}};
    for (const POINT& p : small) {
        SCOPED_TRACE(testing::Message() << "the move to " << p.x << ", " << p.y);
        const long before = probe.MovesTaken();
        MoveCursor(p.x, p.y);
        ASSERT_TRUE(WaitUntil([&] { return probe.TookMoveTo(p, before); }, kStart))
            << "the saver never took it";
        ASSERT_TRUE(probe.WentOnAfterInput(w, kStart)) << "it ended the saver";
    }
    MoveCursor(x0 + 3, y0);
    EXPECT_TRUE(saver.WaitExit(kPrompt)) << "a move of more than one pixel did not end the saver";
}

TEST(PreviewMode, LivesInTheHostWindowIgnoresInputAndEndsWithIt) {
    SaverCopy copy;
    HWND host = CreateHostWindow();
    ASSERT_NE(host, nullptr);
    SaverProcess saver(copy.Exe(), L"/p " + std::to_wstring(reinterpret_cast<std::uintptr_t>(host)), true);
    SaverProbe probe(saver);
    saver.Resume();

    HWND child = WaitForPreviewChild(saver, host);
    ASSERT_NE(child, nullptr) << "no preview window inside the host";

    const auto style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
    EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE | WS_DISABLED), WS_CHILD | WS_VISIBLE | WS_DISABLED);
    EXPECT_EQ(style & (WS_CAPTION | WS_BORDER | WS_THICKFRAME | WS_POPUP), 0u);
    RECT hostClient{}, childRect{};
    GetClientRect(host, &hostClient);
    GetWindowRect(child, &childRect);
    MapWindowPoints(HWND_DESKTOP, host, reinterpret_cast<POINT*>(&childRect), 2);
    EXPECT_LE(childRect.left, 0);
    EXPECT_LE(childRect.top, 0);
    EXPECT_GE(childRect.right, hostClient.right);
    EXPECT_GE(childRect.bottom, hostClient.bottom);
    // No visible window of its own outside the host.
    EXPECT_TRUE(saver.VisibleTopWindows().empty());

    EXPECT_EQ(SendMessageW(child, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 1);

    // Input does not end a preview.
    PostMessageW(child, WM_KEYDOWN, VK_SPACE, 0);
    PostMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    PostMessageW(child, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    PostMessageW(child, WM_MOUSEMOVE, 0, MAKELPARAM(60, 60));
    EXPECT_TRUE(probe.WentOnAfterInput(child, kStart)) << "input ended the preview";

    DestroyWindow(host);
    EXPECT_TRUE(saver.WaitExit(15s)) << "the preview outlived its host window";
}

struct QuietCase {
    const wchar_t* Args;
};

void PrintTo(const QuietCase& c, std::ostream* os) {
    for (const wchar_t* p = c.Args; *p != 0; ++p) *os << static_cast<char>(*p);
}

class EndsQuietly : public testing::TestWithParam<QuietCase> {};

// Runs the saver until it ends; true when it ended without ever showing a window.
::testing::AssertionResult EndsWithoutShowingAWindow(const SaverCopy& copy, const std::wstring& args) {
    SaverProcess saver(copy.Exe(), args, true);
    const SaverProbe probe(saver);
    saver.Resume();
    if (!saver.WaitExit(kStart)) return ::testing::AssertionFailure() << "it did not end";
    if (probe.Shown() != 0)
        return ::testing::AssertionFailure() << "it showed a window " << probe.Shown() << " time(s)";
    return ::testing::AssertionSuccess();
}

TEST_P(EndsQuietly, ShowsNoWindowAndExits) {
    SaverCopy copy;
    EXPECT_TRUE(EndsWithoutShowingAWindow(copy, GetParam().Args));
}

INSTANTIATE_TEST_SUITE_P(Switches, EndsQuietly,
                         testing::Values(QuietCase{L"/a"}, QuietCase{L"-A"}, QuietCase{L"/p"},
                                         QuietCase{L"/p abc"}, QuietCase{L"/p 12abc"}, QuietCase{L"/p -5"},
                                         QuietCase{L"/p 0"}, QuietCase{L"/p 3735928559"}));

TEST(PreviewMode, AHandleOfAWindowThatIsGoneEndsQuietly) {
    SaverCopy copy;
    HWND host = CreateHostWindow();
    ASSERT_NE(host, nullptr);
    const auto handle = reinterpret_cast<std::uintptr_t>(host);
    DestroyWindow(host);
    PumpFor(100ms);
    ASSERT_FALSE(IsWindow(host));
    EXPECT_TRUE(EndsWithoutShowingAWindow(copy, L"/p " + std::to_wstring(handle)));
}

}  // namespace
