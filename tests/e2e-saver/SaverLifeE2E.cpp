// The saver among the system's events, under Wine on an X server: a preview host of any DPI
// awareness, a host that goes away early, another program taking the foreground, the desktop
// growing, display changes in a burst, a new DPI, the display switched off and the session
// locked, a saver started in a session already locked or switched away, and a second saver
// started.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HostDriver.h"
// After windows.h.
#include <knownfolders.h>
#include <shlobj.h>

#include "ProbeLog.h"
#include "SaverProbe.h"

using namespace e2e;

namespace {

constexpr auto kStart = 30s;
constexpr auto kPrompt = 10s;
// How long a saver whose host has gone may take to end. It judges a saver that stays, not one
// that is slow: under emulation a saver once took over five seconds to end, in many runs.
constexpr auto kHostGone = 30s;
constexpr auto kPictureEvery = 100ms;
const char kFourTrains[] = "[Scrsrv_Main]\r\nFormation=4\r\nAddition=300\r\n";

std::wstring PreviewArgs(HWND host) {
    return L"/p " + std::to_wstring(reinterpret_cast<std::uintptr_t>(host));
}

// Whether any pixel is not black.
bool Drawn(const Screenshot& shot) {
    for (const std::uint32_t px : shot.Pixels)
        if (px != 0) return true;
    return false;
}

// The same of a rectangle of the screen (screen coordinates).
bool AnythingDrawnIn(const RECT& r) {
    return Drawn(CaptureScreen(r));
}

// ---- DPI awareness of the preview: that of its host -------------------------------------

// Windows 10 1607 and later; looked up by name, as the saver does.
struct DpiApi {
    using Context = HANDLE;
    Context(WINAPI* SetThread)(Context) = nullptr;
    Context(WINAPI* OfWindow)(HWND) = nullptr;
    BOOL(WINAPI* Equal)(Context, Context) = nullptr;
    DpiApi() {
        const HMODULE user32 = GetModuleHandleW(L"user32.dll");
        SetThread = reinterpret_cast<decltype(SetThread)>(
            reinterpret_cast<void*>(GetProcAddress(user32, "SetThreadDpiAwarenessContext")));
        OfWindow = reinterpret_cast<decltype(OfWindow)>(
            reinterpret_cast<void*>(GetProcAddress(user32, "GetWindowDpiAwarenessContext")));
        Equal = reinterpret_cast<decltype(Equal)>(
            reinterpret_cast<void*>(GetProcAddress(user32, "AreDpiAwarenessContextsEqual")));
    }
};

struct AwarenessCase {
    const char* Name;
    LONG_PTR Context;  // DPI_AWARENESS_CONTEXT_* of the host's thread
};

void PrintTo(const AwarenessCase& c, std::ostream* os) {
    *os << c.Name;
}

class PreviewAwareness : public testing::TestWithParam<AwarenessCase> {};

TEST_P(PreviewAwareness, TheChildHasItsHostsAwarenessAndDrawsTrains) {
    const DpiApi dpi;
    if (dpi.SetThread == nullptr || dpi.OfWindow == nullptr || dpi.Equal == nullptr)
        GTEST_SKIP() << "this system has no per-thread DPI awareness";
    const auto wanted = reinterpret_cast<DpiApi::Context>(GetParam().Context);
    const DpiApi::Context previous = dpi.SetThread(wanted);
    // Wine 8 keeps a thread's awareness as unaware, system or per-monitor only, and refuses
    // per-monitor v2 here; Windows 10 1703 and later take it.
    if (previous == nullptr) GTEST_SKIP() << "this system refuses this awareness for a thread";
    HWND host = CreateHostWindow();
    dpi.SetThread(previous);
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(dpi.Equal(dpi.OfWindow(host), wanted)) << "the host did not get the awareness of its thread";

    SaverCopy copy;
    SaverProcess saver(copy.Exe(), PreviewArgs(host));
    HWND child = WaitForPreviewChild(saver, host);
    ASSERT_NE(child, nullptr) << "no preview window inside the host";
    // Every window of the saver, the hidden application window that it parents into the host
    // among them. (Wine gives a child window its parent's awareness whatever its thread's, so
    // there the application window, made before it is parented, is the one that tells.)
    const std::vector<HWND> windows = saver.AllWindows(host);
    EXPECT_GE(windows.size(), 2u);
    for (HWND h : windows) {
        wchar_t name[64] = L"";
        GetClassNameW(h, name, 64);
        EXPECT_TRUE(dpi.Equal(dpi.OfWindow(h), wanted))
            << "the saver's window of class " << testing::PrintToString(std::wstring(name))
            << " mixes its awareness with its host's";
    }
    RECT area{};
    GetWindowRect(child, &area);
    EXPECT_TRUE(WaitUntil([&] { return AnythingDrawnIn(area); }, 20s, kPictureEvery)) << "no train drawn";
    DestroyWindow(host);
    EXPECT_TRUE(saver.WaitExit(15s));
}

INSTANTIATE_TEST_SUITE_P(Hosts, PreviewAwareness,
                         testing::Values(AwarenessCase{"Unaware", -1}, AwarenessCase{"System", -2},
                                         AwarenessCase{"PerMonitor", -3}, AwarenessCase{"PerMonitorV2", -4}),
                         [](const auto& p) { return std::string(p.param.Name); });

// ---- A host that goes away while the preview starts ----------------------------------------

// The saver ends without showing anything; if it stays, the windows it still has tell how
// far it got.
void ExpectEndedQuietly(SaverProcess& saver, const SaverProbe& probe) {
    const auto start = std::chrono::steady_clock::now();
    const bool ended = saver.WaitExit(kHostGone);
    // Printed for the record: how long an end takes here tells a slow machine from a hang.
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::printf("[  ENDED   ] %lld ms after its host\n", static_cast<long long>(took.count()));
    std::wstring left;
    if (!ended) {
        for (HWND h : saver.AllWindows()) {
            wchar_t name[64] = L"";
            GetClassNameW(h, name, 64);
            left += std::wstring(left.empty() ? L"" : L", ") + name;
        }
    }
    EXPECT_TRUE(ended) << "the saver outlived its host; its windows: " << testing::PrintToString(left);
    EXPECT_EQ(probe.Shown(), 0) << "it showed a window (an error box?)";
}

// A preview of a fresh copy of the saver, started suspended inside a host window of this
// thread, with the probe's hooks on its thread.
struct HostedPreview {
    SaverCopy Copy;
    HWND Host = CreateHostWindow();
    SaverProcess Saver{Copy.Exe(), PreviewArgs(Host), true};
    SaverProbe Probe{Saver};
};

class HostGoesEarly : public testing::TestWithParam<int> {};

TEST_P(HostGoesEarly, TheSaverEndsQuietly) {
    HostedPreview p;
    ASSERT_NE(p.Host, nullptr);
    p.Saver.Resume();
    std::this_thread::sleep_for(std::chrono::milliseconds(GetParam()));
    DestroyWindow(p.Host);
    // Wine takes seconds to start a process on a busy machine: the five seconds count from
    // the later of the host's end and the saver's first window, if it gets that far.
    WaitUntil([&] { return !p.Saver.Running() || p.Probe.MadeAWindow(); }, kStart);
    ExpectEndedQuietly(p.Saver, p.Probe);
}

INSTANTIATE_TEST_SUITE_P(MillisecondsAfterStart, HostGoesEarly, testing::Values(0, 1, 5, 20, 50),
                         [](const auto& p) { return std::to_string(p.param) + "ms"; });

// The same at the moments of start-up that a time after the start reaches only by chance: the
// saver's thread is held there while the host is destroyed.
struct MomentCase {
    const char* Name;
    StartMoment Moment;
};

void PrintTo(const MomentCase& c, std::ostream* os) {
    *os << c.Name;
}

class HostGoesAt : public testing::TestWithParam<MomentCase> {};

TEST_P(HostGoesAt, TheSaverEndsQuietly) {
    HostedPreview p;
    ASSERT_NE(p.Host, nullptr);
    p.Probe.StopAt(GetParam().Moment);
    p.Saver.Resume();
    ASSERT_TRUE(WaitUntil([&] { return p.Probe.Stopped(); }, kStart)) << "the saver never got there";
    DestroyWindow(p.Host);
    p.Probe.Go();
    ExpectEndedQuietly(p.Saver, p.Probe);
}

INSTANTIATE_TEST_SUITE_P(Moments, HostGoesAt,
                         testing::Values(MomentCase{"BeforeTheChildExists", kAppWindowMade},
                                         MomentCase{"OnceTheApplicationWindowIsInside", kAppWindowMovedIn},
                                         MomentCase{"WhileTheChildIsMade", kPreviewWindowMade},
                                         MomentCase{"JustAfter", kPreviewRunning},
                                         MomentCase{"WhileTheWorkerWaitsForTheWindow", kFirstHandOff}),
                         [](const auto& p) { return std::string(p.param.Name); });

// The host goes a while after the saver began its first window: across the rest of its
// start-up, which takes longer under emulation than on a fast machine.
class HostGoesAfterFirstWindow : public testing::TestWithParam<int> {};

TEST_P(HostGoesAfterFirstWindow, TheSaverEndsQuietly) {
    HostedPreview p;
    ASSERT_NE(p.Host, nullptr);
    p.Saver.Resume();
    ASSERT_TRUE(WaitUntil([&] { return p.Probe.MadeAWindow(); }, kStart, 1ms)) << "no window begun";
    // Pumping meanwhile: the saver's child announces itself to the host and waits for it.
    WaitUntil([] { return false; }, std::chrono::milliseconds(GetParam()), 1ms);
    DestroyWindow(p.Host);
    ExpectEndedQuietly(p.Saver, p.Probe);
}

INSTANTIATE_TEST_SUITE_P(Milliseconds, HostGoesAfterFirstWindow, testing::Values(0, 10, 30, 100, 300, 1000),
                         [](const auto& p) { return std::to_string(p.param) + "ms"; });

// ---- Another program takes the foreground --------------------------------------------------

HWND CreateForeignWindow() {
    HWND w = CreateWindowW(L"STATIC", L"another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    PumpFor(50ms);
    return w;
}

TEST(Activation, AnotherProgramTakingTheForegroundEndsTheSaver) {
    SaverCopy copy;
    MoveCursor(5, 5);
    SaverProcess saver(copy.Exe(), L"/s");
    HWND w = WaitForSaverWindow(saver, kStart);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == w; }, kStart)) << "never active";
    HWND other = CreateForeignWindow();
    SetForegroundWindow(other);
    EXPECT_TRUE(saver.WaitExit(kPrompt)) << "the saver kept running behind another program";
    DestroyWindow(other);
}

TEST(Activation, APreviewLosingTheForegroundGoesOn) {
    SaverCopy copy;
    HWND host = CreateHostWindow();
    SaverProcess saver(copy.Exe(), PreviewArgs(host));
    ASSERT_NE(WaitForPreviewChild(saver, host), nullptr);
    SetForegroundWindow(host);
    PumpFor(100ms);
    HWND other = CreateForeignWindow();
    SetForegroundWindow(other);
    EXPECT_FALSE(saver.WaitExit(2s)) << "the preview ended when its host lost the foreground";
    DestroyWindow(other);
    DestroyWindow(host);
    EXPECT_TRUE(saver.WaitExit(15s));
}

// ---- The desktop grows while the saver runs --------------------------------------------------

// Puts the display in a smaller mode for the test's life, and back on request.
class SmallerMode {
public:
    SmallerMode() {
        DEVMODEW current{};
        current.dmSize = sizeof(current);
        if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &current)) return;
        DEVMODEW m{};
        m.dmSize = sizeof(m);
        for (DWORD i = 0; EnumDisplaySettingsW(nullptr, i, &m); ++i) {
            if (m.dmPelsWidth < current.dmPelsWidth && m.dmPelsHeight < current.dmPelsHeight &&
                m.dmPelsWidth >= 800 && m.dmPelsHeight >= 600) {
                m.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
                changed_ = ChangeDisplaySettingsExW(nullptr, &m, nullptr, CDS_FULLSCREEN, nullptr) ==
                           DISP_CHANGE_SUCCESSFUL;
                if (changed_) return;
            }
        }
    }
    ~SmallerMode() { Restore(); }
    SmallerMode(const SmallerMode&) = delete;
    SmallerMode& operator=(const SmallerMode&) = delete;
    [[nodiscard]] bool Changed() const { return changed_; }
    void Restore() {
        if (changed_) ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr);
        changed_ = false;
    }

private:
    bool changed_ = false;
};

RECT VirtualScreen() {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return RECT{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

TEST(DisplayChange, TheSaverCoversTheGrownDesktopAndRunsTrainsAcrossIt) {
    SmallerMode smaller;
    if (!smaller.Changed()) GTEST_SKIP() << "the X server offers no smaller display mode to start from";
    const RECT small = VirtualScreen();
    SaverCopy copy;
    copy.WriteSettings(kFourTrains);
    MoveCursor(5, 5);
    SaverProcess saver(copy.Exe(), L"/s", true);
    const SaverProbe probe(saver);
    saver.Resume();
    HWND w = WaitForSaverWindow(saver, kStart);
    ASSERT_NE(w, nullptr);
    RECT r{};
    GetWindowRect(w, &r);
    ASSERT_TRUE(EqualRect(&r, &small));

    ASSERT_TRUE(WaitUntil([&] { return probe.HandOffs() >= 5; }, kStart)) << "the trains never stepped";
    const long threads = probe.ThreadsBegun();
    smaller.Restore();
    const RECT grown = VirtualScreen();
    ASSERT_GT(grown.right - grown.left, small.right - small.left);
    ASSERT_TRUE(WaitUntil(
        [&] {
            GetWindowRect(w, &r);
            return EqualRect(&r, &grown) != FALSE;
        },
        kPrompt))
        << "the window does not cover the grown desktop";
    // Covered at once, in black, not when the animation starts afresh a second after the last
    // change.
    const RECT beside{small.right, grown.top, grown.right, grown.bottom};
    const RECT below{grown.left, small.bottom, grown.right, grown.bottom};
    EXPECT_EQ(probe.ThreadsBegun(), threads) << "covered only by the restart";
    EXPECT_FALSE(AnythingDrawnIn(beside) || AnythingDrawnIn(below)) << "the new part is not black";
    ASSERT_TRUE(WaitUntil([&] { return probe.ThreadsBegun() > threads; }, kPrompt)) << "no restart";
    // Trains run in the part that was not there before, beside the old screen and below it.
    EXPECT_TRUE(WaitUntil([&] { return AnythingDrawnIn(beside); }, 60s, kPictureEvery)) << "beside the old screen";
    EXPECT_TRUE(WaitUntil([&] { return AnythingDrawnIn(below); }, 60s, kPictureEvery)) << "below the old screen";
    EXPECT_EQ(probe.ThreadsBegun(), threads + 1) << "the animation restarted more than once";
    EXPECT_TRUE(saver.Running());
    EXPECT_EQ(probe.Shown(), 1) << "the saver showed another window";
}

// ---- The display off and the session locked ---------------------------------------------------

struct PauseCase {
    const char* Name;
    UINT Message;
    WPARAM Pause, Resume;
    LPARAM PauseArg, ResumeArg;
};

void PrintTo(const PauseCase& c, std::ostream* os) {
    *os << c.Name;
}

class Pause : public testing::TestWithParam<PauseCase> {};

// While paused the worker hands no step to the main thread (one already under way may come,
// and is declined) and the picture stands; afterwards both go on.
TEST_P(Pause, NoStepWhilePausedStepsAgainAfter) {
    const PauseCase& c = GetParam();
    SaverCopy copy;
    copy.WriteSettings(kFourTrains);
    MoveCursor(5, 5);
    SaverProcess saver(copy.Exe(), L"/s", true);
    SaverProbe probe(saver);
    saver.Resume();
    HWND w = WaitForSaverWindow(saver, kStart);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return probe.HandOffs() >= 5; }, kStart)) << "the trains never stepped";

    PostMessageW(w, c.Message, c.Pause, c.PauseArg);
    ASSERT_TRUE(probe.WentOnAfterInput(w, kStart)) << "the saver did not take the pause";
    const long held = probe.HandOffs();
    const Screenshot still = CaptureScreen();
    // More than ten step periods.
    PumpFor(1500ms);
    EXPECT_LE(probe.HandOffs(), held + 1) << "the worker went on stepping";
    EXPECT_TRUE(CaptureScreen().Pixels == still.Pixels) << "the trains moved while paused";

    PostMessageW(w, c.Message, c.Resume, c.ResumeArg);
    EXPECT_TRUE(WaitUntil([&] { return probe.HandOffs() >= held + 5; }, kPrompt)) << "no steps after resuming";
    EXPECT_TRUE(WaitUntil([&] { return CaptureScreen().Pixels != still.Pixels; }, kPrompt, kPictureEvery));
    EXPECT_TRUE(saver.Running());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Pause,
    testing::Values(PauseCase{"DisplayOffOn", WM_NULL, kDisplayState, kDisplayState, 0, 1},
                    PauseCase{"LockUnlock", WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, WTS_SESSION_UNLOCK, 0, 0},
                    PauseCase{"SwitchedAwayAndBack", WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT,
                              WTS_CONSOLE_CONNECT, 0, 0}),
    [](const auto& p) { return std::string(p.param.Name); });

// A saver started in a session already locked or switched away: session notifications tell only
// of changes, so it finds out by looking at its session as it starts. Wine's session is never
// locked nor switched away, so the probe answers that look in the system's place, as the Windows
// version the saver is told would: this shows the saver reading the answer, the lock flags of
// Windows 7 the other way round, and pausing from the start; not the system's own answer.
struct StartAwayCase {
    const char* Name;
    LONG State;              // SessionAt
    WPARAM Back;             // the session notification that ends it
    const wchar_t* Version;  // Wine's name of the version the saver is told; null: the prefix's
};

void PrintTo(const StartAwayCase& c, std::ostream* os) {
    *os << c.Name;
}

bool UnderWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Under Wine, the Windows version that programs of this file name are told, for the object's
// life (Wine's per-program setting; Wine makes the key of those settings itself).
class WineVersionFor {
public:
    WineVersionFor(const std::wstring& file, const wchar_t* version)
        : key_(L"Software\\Wine\\AppDefaults\\" + file) {
        HKEY k = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k,
                            nullptr) != ERROR_SUCCESS)
            return;
        set_ = RegSetValueExW(k, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                              static_cast<DWORD>((wcslen(version) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
        RegCloseKey(k);
    }
    ~WineVersionFor() { RegDeleteKeyW(HKEY_CURRENT_USER, key_.c_str()); }
    WineVersionFor(const WineVersionFor&) = delete;
    WineVersionFor& operator=(const WineVersionFor&) = delete;
    [[nodiscard]] bool Set() const { return set_; }

private:
    std::wstring key_;
    bool set_ = false;
};

class StartedAway : public testing::TestWithParam<StartAwayCase> {};

TEST_P(StartedAway, NoStepFromTheStartStepsOnceTheSessionIsBack) {
    const StartAwayCase& c = GetParam();
    const std::wstring file = c.Version == nullptr ? L"" : std::wstring(L"MaretoAs-") + c.Version + L".scr";
    if (c.Version != nullptr && !UnderWine())
        GTEST_SKIP() << "the version a program is told is Wine's to set";
    std::unique_ptr<WineVersionFor> version;
    if (c.Version != nullptr) {
        version = std::make_unique<WineVersionFor>(file, c.Version);
        ASSERT_TRUE(version->Set());
    }
    SaverCopy copy(file);
    copy.WriteSettings(kFourTrains);
    MoveCursor(5, 5);
    SaverProcess saver(copy.Exe(), L"/s", true);
    SaverProbe probe(saver);
    probe.SessionAtStart(c.State);
    saver.Resume();
    HWND w = WaitForSaverWindow(saver, kStart);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(probe.WentOnAfterInput(w, kStart)) << "the saver did not get going";
    EXPECT_EQ(probe.SessionLooks(), 1) << "the saver did not look at its session once";
    if (c.Version != nullptr) {
        EXPECT_FALSE(probe.AnsweredAsWindows7()) << "the saver was not told the version";
    }
    // More than ten step periods.
    PumpFor(1500ms);
    EXPECT_EQ(probe.HandOffs(), 0) << "the worker stepped in a session nobody sees";
    EXPECT_FALSE(AnythingDrawnIn(VirtualScreen())) << "trains were drawn";

    PostMessageW(w, WM_WTSSESSION_CHANGE, c.Back, 0);
    EXPECT_TRUE(WaitUntil([&] { return probe.HandOffs() >= 5; }, kPrompt))
        << "no steps once the session was back";
    EXPECT_TRUE(WaitUntil([&] { return AnythingDrawnIn(VirtualScreen()); }, kPrompt, kPictureEvery));
    EXPECT_TRUE(saver.Running());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StartedAway,
    testing::Values(StartAwayCase{"LockedThenUnlocked", kSessionLocked, WTS_SESSION_UNLOCK, nullptr},
                    StartAwayCase{"SwitchedAwayThenBack", kSessionSwitchedAway, WTS_CONSOLE_CONNECT, nullptr},
                    StartAwayCase{"LockedThenUnlockedOnWindows10", kSessionLocked, WTS_SESSION_UNLOCK,
                                  L"win10"},
                    StartAwayCase{"SwitchedAwayThenBackOnWindows10", kSessionSwitchedAway,
                                  WTS_CONSOLE_CONNECT, L"win10"}),
    [](const auto& p) { return std::string(p.param.Name); });

// A saver started with the display off: the window form of the display's registration tells
// only of changes, so the saver learns the state now from the callback form, which Windows
// answers at once with the current value. Wine never calls back; the probe answers as Windows
// would.
TEST(StartedDisplayOff, NoStepUntilTheDisplayComesOn) {
    SaverCopy copy;
    copy.WriteSettings(kFourTrains);
    MoveCursor(5, 5);
    SaverProcess saver(copy.Exe(), L"/s", true);
    SaverProbe probe(saver);
    probe.DisplayOffAtStart();
    saver.Resume();
    HWND w = WaitForSaverWindow(saver, kStart);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(probe.WentOnAfterInput(w, kStart)) << "the saver did not get going";
    EXPECT_EQ(probe.DisplayRegistrations(), 1);
    // More than ten step periods.
    PumpFor(1500ms);
    EXPECT_LE(probe.HandOffs(), 1) << "the worker went on stepping with the display off";
    EXPECT_FALSE(AnythingDrawnIn(VirtualScreen())) << "trains were drawn";

    PostMessageW(w, WM_NULL, kDisplayState, 1);
    EXPECT_TRUE(WaitUntil([&] { return probe.HandOffs() >= 5; }, kPrompt)) << "no steps once the display came on";
    EXPECT_TRUE(WaitUntil([&] { return AnythingDrawnIn(VirtualScreen()); }, kPrompt, kPictureEvery));
    EXPECT_TRUE(saver.Running());
}

// A per-monitor aware host whose DPI changes scales its window and then tells its children
// (WM_DPICHANGED_AFTERPARENT). Wine never changes a DPI: the host's window is made larger, as
// the system would scale it, and the message sent as Windows would; the preview takes the new
// size at once, with one new engine, and its trains go on.
TEST(PreviewHostDpi, ThePreviewTakesTheHostsNewSizeAfterIt) {
    SaverCopy copy;
    copy.WriteSettings(kFourTrains);
    HWND host = CreateHostWindow();
    SaverProcess saver(copy.Exe(), PreviewArgs(host), true);
    SaverProbe probe(saver);
    saver.Resume();
    HWND child = WaitForPreviewChild(saver, host);
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return probe.HandOffs() >= 5; }, kStart)) << "the trains never stepped";
    const long threads = probe.ThreadsBegun();
    RECT r{};
    GetWindowRect(host, &r);
    SetWindowPos(host, nullptr, 0, 0, (r.right - r.left) * 2, (r.bottom - r.top) * 2, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(host, &r);
    SendMessageW(child, 0x02E3 /* WM_DPICHANGED_AFTERPARENT, past the build's Windows 7 headers */, 0, 0);
    RECT c{};
    GetWindowRect(child, &c);
    EXPECT_EQ(c.right - c.left, r.right - r.left);
    EXPECT_EQ(c.bottom - c.top, r.bottom - r.top);
    // The new engine's thread tells of itself as it begins, which may be after the message.
    ASSERT_TRUE(WaitUntil([&] { return probe.ThreadsBegun() > threads; }, kPrompt)) << "no new engine";
    const long steps = probe.HandOffs();
    EXPECT_TRUE(WaitUntil([&] { return probe.HandOffs() >= steps + 5; }, kPrompt)) << "no steps after it";
    EXPECT_EQ(probe.ThreadsBegun(), threads + 1) << "more than one new engine";
    EXPECT_TRUE(saver.Running());
    DestroyWindow(host);
    EXPECT_TRUE(saver.WaitExit(kHostGone));
}

// ---- Display changes in a burst, and a new DPI --------------------------------------------------

// A full-screen saver of a fresh copy, its trains stepping.
const std::filesystem::path& FourTrainsAtRest(const SaverCopy& copy) {
    copy.WriteSettings(kFourTrains);
    MoveCursor(5, 5);
    return copy.Exe();
}

struct RunningSaver {
    SaverCopy Copy;
    SaverProcess Saver{FourTrainsAtRest(Copy), L"/s", true};
    SaverProbe Probe{Saver};
    HWND Window = nullptr;
    RunningSaver() {
        Saver.Resume();
        Window = WaitForSaverWindow(Saver, kStart);
        if (Window != nullptr) WaitUntil([&] { return Probe.HandOffs() >= 5; }, kStart);
    }
};

// Docking and monitors waking send several display changes in a row: the saver starts its
// animation afresh once they stop, not once for each. Every engine is a thread of its own.
TEST(DisplayBurst, TheAnimationRestartsOnceAfterTheBurst) {
    RunningSaver s;
    ASSERT_NE(s.Window, nullptr);
    ASSERT_GE(s.Probe.HandOffs(), 5) << "the trains never stepped";
    const long threads = s.Probe.ThreadsBegun();
    const LPARAM size = MAKELPARAM(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    for (int i = 0; i < 6; ++i) SendMessageW(s.Window, WM_DISPLAYCHANGE, 32, size);
    ASSERT_TRUE(WaitUntil([&] { return s.Probe.ThreadsBegun() > threads; }, kPrompt)) << "no restart";
    // Well past the wait for quiet: no second restart follows.
    PumpFor(3s);
    EXPECT_EQ(s.Probe.ThreadsBegun(), threads + 1) << "the animation restarted more than once";
    const long steps = s.Probe.HandOffs();
    EXPECT_TRUE(WaitUntil([&] { return s.Probe.HandOffs() >= steps + 5; }, kPrompt))
        << "no steps after the restart";
    EXPECT_TRUE(s.Saver.Running());
}

// Whether everything drawn is in whole k × k blocks from the screen's origin.
bool InWholeBlocks(const Screenshot& shot, int k) {
    for (int y = 0; y < shot.Height; ++y)
        for (int x = 0; x < shot.Width; ++x)
            if (shot.At(x, y) != shot.At(x - x % k, y - y % k)) return false;
    return true;
}

// The saver's window given a new DPI without a new resolution (a remote session reconnected at
// another scale): the trains are drawn at the new pixel scale, each pixel a 2 × 2 block. Wine's
// X11 driver never changes a window's DPI; the probe hands the saver the message Windows sends.
TEST(DpiChange, TheTrainsTakeTheNewPixelScale) {
    RunningSaver s;
    ASSERT_NE(s.Window, nullptr);
    ASSERT_GE(s.Probe.HandOffs(), 5) << "the trains never stepped";
    // At scale 1 the trains have detail finer than 2 × 2 blocks, which is what tells the scales
    // apart below.
    ASSERT_TRUE(WaitUntil(
        [] {
            const Screenshot shot = CaptureScreen();
            return Drawn(shot) && !InWholeBlocks(shot, 2);
        },
        kPrompt, kPictureEvery));
    const long threads = s.Probe.ThreadsBegun();
    PostMessageW(s.Window, WM_NULL, kDpiChange, 192);
    ASSERT_TRUE(WaitUntil([&] { return s.Probe.ThreadsBegun() > threads; }, kPrompt)) << "no restart";
    EXPECT_TRUE(WaitUntil(
        [] {
            const Screenshot shot = CaptureScreen();
            return Drawn(shot) && InWholeBlocks(shot, 2);
        },
        30s, kPictureEvery))
        << "the trains are not drawn in 2 x 2 blocks";
    RECT r{};
    GetWindowRect(s.Window, &r);
    const RECT screen = VirtualScreen();
    EXPECT_TRUE(EqualRect(&r, &screen)) << "the window no longer covers the screen";
    EXPECT_TRUE(s.Saver.Running());
}

// ---- The user's copy out of reach -------------------------------------------------------------

// This user's own settings folder, where the dialog keeps a copy that the saver's folder refused.
std::filesystem::path UserSettingsFolder() {
    PWSTR folder = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DONT_VERIFY, nullptr, &folder);
    const std::filesystem::path result = SUCCEEDED(hr) ? std::filesystem::path(folder) / L"Mareto" : L"";
    CoTaskMemFree(folder);
    return result;
}

bool ShowsAnErrorBox(const SaverProcess& saver) {
    for (HWND h : saver.VisibleTopWindows()) {
        wchar_t name[16] = L"";
        GetClassNameW(h, name, 16);
        if (wcscmp(name, L"#32770") == 0) return true;
    }
    return false;
}

struct UnreachableCase {
    const char* Name;
    bool Preview;
    bool Reachable;  // else every open of the user's copy fails as on a network gone offline
};

void PrintTo(const UnreachableCase& c, std::ostream* os) {
    *os << c.Name;
}

class UnreachableCopy : public testing::TestWithParam<UnreachableCase> {};

// The user's copy runs no trains, the file beside the saver four: a copy out of reach (a
// redirected folder whose server is gone) is passed over, and the saver or preview runs the
// defaults beside it without a word. Wine has no such folder; the probe answers every open of
// the copy as Windows would.
TEST_P(UnreachableCopy, TheSaverRunsTheDefaultsBesideItWithoutABox) {
    const UnreachableCase& c = GetParam();
    SaverCopy copy(L"MaretoUnreachable.scr");
    copy.WriteSettings(kFourTrains);
    const std::filesystem::path folder = UserSettingsFolder();
    ASSERT_FALSE(folder.empty());
    std::filesystem::create_directories(folder);
    const std::filesystem::path users = folder / L"MaretoUnreachable.ini";
    {
        std::ofstream(users, std::ios::binary) << "[Scrsrv_Mareto]\r\nTrain=0\r\n";
    }
    HWND host = c.Preview ? CreateHostWindow() : nullptr;
    MoveCursor(5, 5);
    SaverProcess saver(copy.Exe(), c.Preview ? PreviewArgs(host) : std::wstring(L"/s"), true);
    SaverProbe probe(saver);
    if (!c.Reachable) probe.Unreachable(users, ERROR_BAD_NETPATH);
    saver.Resume();
    HWND w = c.Preview ? WaitForPreviewChild(saver, host) : WaitForSaverWindow(saver, kStart);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(probe.WentOnAfterInput(w, kStart)) << "the saver did not get going";
    if (c.Reachable) {
        // More than ten step periods: the copy's empty mask runs nothing.
        PumpFor(1500ms);
        EXPECT_EQ(probe.HandOffs(), 0) << "the user's copy was not the one read";
    } else {
        EXPECT_TRUE(WaitUntil([&] { return probe.HandOffs() >= 5; }, kStart)) << "no trains";
    }
    EXPECT_FALSE(ShowsAnErrorBox(saver));
    EXPECT_TRUE(saver.Running());
    std::error_code ec;
    std::filesystem::remove(users, ec);
    std::filesystem::remove(folder, ec);  // only when nothing else is in it
    if (host != nullptr) DestroyWindow(host);
}

INSTANTIATE_TEST_SUITE_P(Rows, UnreachableCopy,
                         testing::Values(UnreachableCase{"SaverReadsItsCopy", false, true},
                                         UnreachableCase{"SaverCopyOutOfReach", false, false},
                                         UnreachableCase{"PreviewCopyOutOfReach", true, false}),
                         [](const auto& p) { return std::string(p.param.Name); });

// ---- One saver at a time ----------------------------------------------------------------------

TEST(OneSaver, ASecondSaverEndsAtOnceAndOneKeyEndsTheFirst) {
    SaverCopy copy;
    MoveCursor(5, 5);
    SaverProcess first(copy.Exe(), L"/s", true);
    SaverProcess second(copy.Exe(), L"/s", true);
    const SaverProbe firstProbe(first);
    const SaverProbe secondProbe(second);
    first.Resume();
    second.Resume();
    ASSERT_TRUE(WaitUntil([&] { return !first.Running() || !second.Running(); }, kStart))
        << "both savers keep running";
    SaverProcess& running = first.Running() ? first : second;
    HWND w = WaitForSaverWindow(running, kStart);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(firstProbe.Shown() + secondProbe.Shown(), 1) << "more than one window was shown";
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == w; }, kStart));
    PressKey(VK_SPACE);
    EXPECT_TRUE(running.WaitExit(kPrompt));
    EXPECT_FALSE(first.Running() || second.Running());
}

}  // namespace
