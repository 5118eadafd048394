// The saver window created as start-up creates it, over the in-memory platform: which input
// closes it, what each close does to the cursor, how it answers the host's system command,
// and where it puts itself on the screen or in the host's preview window.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/UthrScrSrv.h"
#include "platform/Application.h"
#include "platform/AwayWatch.h"
#include "platform/FileIO.h"
#include "platform/Form.h"
#include "platform/RunMode.h"
#include "platform/memory/InMemory.h"
#include "settings/SettingsSource.h"
#include "ui/UfrmScrSrv.h"

namespace {

constexpr plat::WindowHandle kHost = 0x5150;

class SaverWindowTest : public testing::Test {
protected:
    void SetUp() override {
        plat::Application::Instance().Initialize();
        plat::mem::ResetApplication();
        plat::mem::Log() = plat::mem::WindowApiLog{};
        plat::mem::SessionAtStart() = plat::SessionState{};
        plat::mem::DisplayOffAtStart() = false;
        // No settings file: one train with the defaults.
        plat::mem::SetModuleFileName("/nonexistent/mareto-saverwindow/Mareto.scr");
    }
    void TearDown() override {
        TthrScrSrv* engine = frmScrSrv != nullptr ? frmScrSrv->FEngine : nullptr;
        plat::mem::ResetApplication();  // the destroy handler stops the worker first
        delete engine;
        frmScrSrv = nullptr;
        IsPreview = false;
        PreviewParent = 0;
    }

    // As start-up does: the run mode first, then the window as the application's main form.
    TfrmScrSrv& Create(bool preview) {
        IsPreview = preview;
        PreviewParent = preview ? kHost : 0;
        plat::Application::Instance().CreateForm(frmScrSrv);
        EXPECT_TRUE(plat::mem::ShownErrors().empty());
        return *frmScrSrv;
    }
};

enum class Input { Key, Click, Move };

struct Step {
    Input What;
    std::int32_t X = 0, Y = 0;
    int Closes;       // end requests so far
    int CursorCount;  // the cursor's display count so far
};

struct InputCase {
    const char* Name;
    bool Preview;
    std::vector<Step> Steps;
    friend void PrintTo(const InputCase& c, std::ostream* os) { *os << c.Name; }
};

class Dismissal : public SaverWindowTest, public testing::WithParamInterface<InputCase> {};

TEST_P(Dismissal, ClosesOnTheRightInputAndShowsTheCursorOncePerClose) {
    const InputCase& c = GetParam();
    TfrmScrSrv& w = Create(c.Preview);
    // Hidden once at creation, in saver mode only.
    EXPECT_EQ(plat::mem::Log().CursorCount, c.Preview ? 0 : -1);
    for (std::size_t i = 0; i < c.Steps.size(); ++i) {
        const Step& s = c.Steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        switch (s.What) {
            case Input::Key:
                w.PerformKeyDown('A', 0);
                break;
            case Input::Click:
                w.PerformMouseDown(plat::MouseButton::Right, 0, s.X, s.Y);
                break;
            case Input::Move:
                w.PerformMouseMove(0, s.X, s.Y);
                break;
        }
        EXPECT_EQ(plat::mem::EndRequests(), s.Closes);
        EXPECT_EQ(plat::mem::Log().CursorCount, s.CursorCount);
    }
    if (c.Preview) {
        EXPECT_EQ(LastMouseX, -1);
        EXPECT_EQ(LastMouseY, -1);
    }
    EXPECT_TRUE(plat::mem::ShownErrors().empty());
}

// From a first position of (100, 100): one pixel in each direction is tolerated, two are not.
InputCase FromReference(const char* name, std::int32_t x, std::int32_t y, bool closes) {
    return {
        name, false, {{Input::Move, 100, 100, 0, -1}, {Input::Move, x, y, closes ? 1 : 0, closes ? 0 : -1}}};
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Dismissal,
    testing::Values(
        InputCase{"FirstMoveOnlyRecords", false, {{Input::Move, 5000, -3000, 0, -1}}},
        FromReference("Diagonal1", 101, 101, false), FromReference("Left1", 99, 100, false),
        FromReference("Up1", 100, 99, false), FromReference("Right2", 102, 100, true),
        FromReference("Up2", 100, 98, true), FromReference("Diagonal2", 98, 102, true),
        InputCase{
            "DriftAgainstTheFirstPosition",
            false,
            {{Input::Move, 100, 100, 0, -1}, {Input::Move, 101, 100, 0, -1}, {Input::Move, 102, 100, 1, 0}}},
        InputCase{"KeyThenQueuedMoves",
                  false,
                  {{Input::Key, 0, 0, 1, 0}, {Input::Move, 10, 10, 1, 0}, {Input::Move, 40, 10, 2, 1}}},
        InputCase{"ClickThenKey", false, {{Input::Click, 3, 4, 1, 0}, {Input::Key, 0, 0, 2, 1}}},
        InputCase{"PreviewIgnoresEverything",
                  true,
                  {{Input::Move, 100, 100, 0, 0},
                   {Input::Move, 500, 500, 0, 0},
                   {Input::Key, 0, 0, 0, 0},
                   {Input::Click, 1, 1, 0, 0}}}),
    [](const auto& p) { return std::string(p.param.Name); });

TEST_F(SaverWindowTest, TheCloseStopsTheWorkerBeforeShowingTheCursor) {
    TfrmScrSrv& w = Create(false);
    ASSERT_NE(w.FEngine, nullptr);
    EXPECT_TRUE(w.FEngine->Started());
    w.Close();
    EXPECT_TRUE(w.FEngine->Finished());
    w.Close();  // the second wait returns at once
    EXPECT_EQ(plat::mem::EndRequests(), 2);
    EXPECT_EQ(plat::mem::Log().CursorCount, 1);
}

class SysCommand : public SaverWindowTest, public testing::WithParamInterface<bool> {};

TEST_P(SysCommand, ScreenSaveIsAnsweredOnlyForTheExactCommand) {
    TfrmScrSrv& w = Create(GetParam());
    const struct {
        std::uintptr_t Command;
        std::intptr_t Result;
        bool PassedOn;  // to the system's default handling
    } cases[] = {{0xF140, 1, false}, {0xF141, 0, true}, {0xF14F, 0, true}, {0xF060, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Command);
        plat::mem::Log().Calls.clear();
        EXPECT_EQ(w.Perform(plat::msg::kSysCommand, c.Command, 0), c.Result);
        const std::vector<std::string> passedOn{"DefWindowProc(" + std::to_string(plat::msg::kSysCommand) +
                                                "," + std::to_string(c.Command) + ")"};
        EXPECT_EQ(plat::mem::Log().Calls, c.PassedOn ? passedOn : std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, SysCommand, testing::Bool(),
                         [](const auto& p) { return std::string(p.param ? "Preview" : "Saver"); });

struct PlaceCase {
    const char* Name;
    bool Preview;
    std::int32_t VirtualLeft, VirtualTop, VirtualWidth, VirtualHeight, PrimaryHeight;
    plat::Rect HostRect;
    std::int32_t Left, Top, Width, Height;
    bool Tall;
    friend void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.Name; }
};

class Placement : public SaverWindowTest, public testing::WithParamInterface<PlaceCase> {};

TEST_P(Placement, CoversTheVirtualScreenOrTheHostWindow) {
    const PlaceCase& c = GetParam();
    auto& metrics = plat::mem::Log().Metrics;
    metrics[plat::SystemMetric::XVirtualScreen] = c.VirtualLeft;
    metrics[plat::SystemMetric::YVirtualScreen] = c.VirtualTop;
    metrics[plat::SystemMetric::CxVirtualScreen] = c.VirtualWidth;
    metrics[plat::SystemMetric::CyVirtualScreen] = c.VirtualHeight;
    metrics[plat::SystemMetric::CyScreen] = c.PrimaryHeight;
    plat::mem::Log().WindowRect = c.HostRect;
    TfrmScrSrv& w = Create(c.Preview);
    EXPECT_EQ(std::vector<std::int32_t>({w.Left(), w.Top(), w.Width(), w.Height()}),
              std::vector<std::int32_t>({c.Left, c.Top, c.Width, c.Height}));
    EXPECT_EQ(w.FTallScreen, c.Tall);
    EXPECT_EQ(w.FEngine->ScreenClientHeight, c.Height);
    EXPECT_EQ(w.GetWindowState(), plat::WindowState::Maximized);
    EXPECT_EQ(w.Color(), plat::kBlack);
    EXPECT_TRUE(w.DoubleBuffered());

    const plat::CreateParamsRec& p = plat::mem::LastCreateParams(w);
    if (c.Preview) {
        EXPECT_EQ(p.WndParent, kHost);
        EXPECT_EQ(p.Style, plat::style::kChild | plat::style::kVisible | plat::style::kDisabled);
        EXPECT_EQ(p.WindowClassStyle, plat::style::kClassParentDc);
        EXPECT_EQ(p.ExStyle & plat::style::kExTopmost, 0u);
    } else {
        EXPECT_EQ(p.WndParent, plat::Application::Instance().Handle());
        EXPECT_EQ(p.Style, plat::style::kPopup);
        EXPECT_NE(p.ExStyle & plat::style::kExTopmost, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, Placement,
    testing::Values(
        // A second monitor left of and above the primary one.
        PlaceCase{"NegativeOrigin", false, -1920, -200, 3840, 1280, 1080, {}, -1920, -200, 3840, 1280, true},
        PlaceCase{"Primary600", false, 0, 0, 800, 600, 600, {}, 0, 0, 800, 600, false},
        PlaceCase{"Primary601", false, 0, 0, 800, 601, 601, {}, 0, 0, 800, 601, true},
        // Two 600-pixel monitors one above the other: the virtual screen is tall, the primary is not.
        PlaceCase{"TwoStacked600", false, 0, 0, 800, 1200, 600, {}, 0, 0, 800, 1200, false},
        // The host window's rectangle in screen coordinates, frame included; never tall.
        PlaceCase{"Preview", true, -1920, 0, 3840, 1080, 1080, {300, 200, 452, 312}, 0, 0, 152, 112, false}),
    [](const auto& p) { return std::string(p.param.Name); });

// On a high-DPI screen the window counts its client area in k × k pixel units, k the integer
// nearest dpi / 96, so that the engine's lanes, speeds and margins keep their meaning and the
// trains their size.
struct DpiCase {
    const char* Name;
    bool Preview;
    int Dpi;
    std::int32_t K, ClientWidth, ClientHeight;
    friend void PrintTo(const DpiCase& c, std::ostream* os) { *os << c.Name; }
};

class Dpi : public SaverWindowTest, public testing::WithParamInterface<DpiCase> {};

TEST_P(Dpi, TheEngineWorksInUnitsOfTheScale) {
    const DpiCase& c = GetParam();
    plat::mem::Log().Dpi = c.Dpi;
    plat::mem::Log().WindowRect = plat::Rect{300, 200, 452, 312};
    TfrmScrSrv& w = Create(c.Preview);
    EXPECT_EQ(w.PixelScale(), c.K);
    EXPECT_EQ(w.ClientWidth(), c.ClientWidth);
    EXPECT_EQ(w.ClientHeight(), c.ClientHeight);
    EXPECT_EQ(w.FEngine->ScreenClientHeight, c.ClientHeight);
    ASSERT_EQ(w.FStrips.size(), 1u);
    EXPECT_EQ(w.FStrips[0]->Width(), c.ClientWidth);
    EXPECT_LT(w.FEngine->LaneTops[0], c.ClientHeight - 52);
    EXPECT_LT(w.FEngine->Positions[0].X, c.ClientWidth);
}

INSTANTIATE_TEST_SUITE_P(Scales, Dpi,
                         testing::Values(DpiCase{"Saver96", false, 96, 1, 1920, 1080},
                                         DpiCase{"Saver120", false, 120, 1, 1920, 1080},
                                         DpiCase{"Saver144", false, 144, 2, 960, 540},
                                         DpiCase{"Saver192", false, 192, 2, 960, 540},
                                         DpiCase{"Saver240", false, 240, 3, 640, 360},
                                         DpiCase{"Preview192", true, 192, 2, 76, 56}),
                         [](const auto& p) { return std::string(p.param.Name); });

// The settings come from the source start-up gives the window (the Linux programs' command
// line), not from the settings file (none here: it would give the defaults).
TEST_F(SaverWindowTest, TheEngineReadsTheSourceTheWindowIsGiven) {
    int reads = 0;
    const settings::Source source = [&reads] {
        ++reads;
        return settings::Values{2, 20, 1 << 13};
    };
    plat::Application::Instance().CreateForm(frmScrSrv, source);
    ASSERT_NE(frmScrSrv->FEngine, nullptr);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(frmScrSrv->FEngine->FormationCount, 2);
    EXPECT_EQ(frmScrSrv->FEngine->FMaxSpeed, 20);
    EXPECT_EQ(frmScrSrv->FEngine->FTrainMask, 1 << 13);
    EXPECT_EQ(frmScrSrv->FEngine->FSeriesList, (std::vector<SeriesEntry>{{13, 1}}));
}

}  // namespace

namespace {

// Another program taking the foreground ends the saver once the saver has been active; the
// deactivation that showing a window can bring before its first activation does not, and a
// preview never ends this way.
struct ActivationCase {
    const char* Name;
    bool Preview;
    std::vector<bool> Activations;  // wParam of each WM_ACTIVATEAPP, in order
    int Closes;
    friend void PrintTo(const ActivationCase& c, std::ostream* os) { *os << c.Name; }
};

class Activation : public SaverWindowTest, public testing::WithParamInterface<ActivationCase> {};

TEST_P(Activation, LosingTheForegroundEndsOnlyASaverThatHadIt) {
    const ActivationCase& c = GetParam();
    TfrmScrSrv& w = Create(c.Preview);
    for (const bool active : c.Activations) w.Perform(plat::msg::kActivateApp, active ? 1 : 0, 0);
    EXPECT_EQ(plat::mem::EndRequests(), c.Closes);
    EXPECT_EQ(w.FEngine->Finished(), c.Closes > 0);
    EXPECT_TRUE(plat::mem::ShownErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, Activation,
                         testing::Values(ActivationCase{"DeactivatedBeforeFirstActivation", false, {false}, 0},
                                         ActivationCase{"OnlyActivated", false, {true}, 0},
                                         ActivationCase{"DeactivatedAfterActivation", false, {false, true, false}, 1},
                                         ActivationCase{"PreviewNever", true, {true, false, true, false}, 0}),
                         [](const auto& p) { return std::string(p.param.Name); });

// The display's power and the session's state, in any order and overlap: the engine is paused
// while any of them says nobody sees the screen, in both modes. A session already locked or
// switched away when the window is made pauses the engine before its first step.
enum class Event {
    DisplayOff,
    DisplayOn,
    DisplayDimmed,
    DisplayOnNow,  // the state as the system's answer to the watch's registration brings it
    Lock,
    Unlock,
    SwitchAway,
    SwitchBack,
    RemoteDrop
};

struct AwayCase {
    const char* Name;
    std::vector<std::pair<Event, bool>> Steps;  // the event and whether the engine is paused after it
    plat::SessionState Start{};                 // the session as the window finds it
    bool DisplayOffAtStart = false;
    friend void PrintTo(const AwayCase& c, std::ostream* os) { *os << c.Name; }
};

class Away : public SaverWindowTest, public testing::WithParamInterface<std::tuple<AwayCase, bool>> {};

TEST_P(Away, TheEngineIsPausedWhileNobodySeesTheScreen) {
    const auto& [c, preview] = GetParam();
    plat::mem::SessionAtStart() = c.Start;
    plat::mem::DisplayOffAtStart() = c.DisplayOffAtStart;
    TfrmScrSrv& w = Create(preview);
    EXPECT_EQ(plat::mem::AwayWatches(), 1);
    EXPECT_EQ(w.FEngine->Paused(), c.Start.Locked || c.Start.Disconnected || c.DisplayOffAtStart);
    for (const auto& [event, paused] : c.Steps) {
        plat::Message m{plat::msg::kWtsSessionChange, 0, 0, 0};
        switch (event) {
            case Event::DisplayOff: m = plat::mem::DisplayStateMessage(0); break;
            case Event::DisplayOn: m = plat::mem::DisplayStateMessage(1); break;
            case Event::DisplayDimmed: m = plat::mem::DisplayStateMessage(2); break;
            case Event::DisplayOnNow: m = plat::Message{plat::msg::kDisplayStateNow, 1, 0, 0}; break;
            case Event::Lock: m.WParam = static_cast<std::uintptr_t>(plat::SessionChange::Lock); break;
            case Event::Unlock: m.WParam = static_cast<std::uintptr_t>(plat::SessionChange::Unlock); break;
            case Event::SwitchAway: m.WParam = static_cast<std::uintptr_t>(plat::SessionChange::ConsoleDisconnect); break;
            case Event::SwitchBack: m.WParam = static_cast<std::uintptr_t>(plat::SessionChange::ConsoleConnect); break;
            case Event::RemoteDrop: m.WParam = static_cast<std::uintptr_t>(plat::SessionChange::RemoteDisconnect); break;
        }
        w.Perform(m.Msg, m.WParam, m.LParam);
        EXPECT_EQ(w.FEngine->Paused(), paused) << "after event " << static_cast<int>(event);
    }
    EXPECT_EQ(plat::mem::EndRequests(), 0);
    w.DestroyHandle();
    EXPECT_EQ(plat::mem::AwayWatches(), 0) << "the window's destruction left its registrations";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Away,
    testing::Combine(
        testing::Values(
            AwayCase{"DisplayOffOn", {{Event::DisplayOff, true}, {Event::DisplayOn, false}}},
            AwayCase{
                "DimmedIsSeen",
                {{Event::DisplayDimmed, false}, {Event::DisplayOff, true}, {Event::DisplayDimmed, false}}},
            AwayCase{"LockUnlock", {{Event::Lock, true}, {Event::Unlock, false}}},
            AwayCase{"SwitchedAwayAndBack", {{Event::SwitchAway, true}, {Event::SwitchBack, false}}},
            AwayCase{"RemoteDropped", {{Event::RemoteDrop, true}, {Event::SwitchBack, false}}},
            AwayCase{"LockedThenDisplayOffOnStaysPaused",
                     {{Event::Lock, true},
                      {Event::DisplayOff, true},
                      {Event::DisplayOn, true},
                      {Event::Unlock, false}}},
            AwayCase{"StartedLocked", {{Event::Unlock, false}}, {true, false}},
            AwayCase{"StartedWithTheDisplayOff", {{Event::DisplayOnNow, false}}, {}, true},
            AwayCase{"StartedWithTheDisplayOffAndLocked",
                     {{Event::DisplayOn, true}, {Event::Unlock, false}},
                     {true, false},
                     true},
            AwayCase{"StartedSwitchedAway", {{Event::SwitchBack, false}}, {false, true}},
            AwayCase{"StartedLockedAndSwitchedAway",
                     {{Event::SwitchBack, true}, {Event::Unlock, false}},
                     {true, true}}),
        testing::Bool()),
    [](const auto& p) {
        return std::string(std::get<0>(p.param).Name) + (std::get<1>(p.param) ? "Preview" : "Saver");
    });

// Display changes come in bursts (docking, monitors waking): the window waits until they stop,
// then covers the new virtual screen with one new engine, with strips as wide as it. A DPI
// change of the window takes the new pixel scale the same way. A preview hears of neither.
enum class Change { Display, Dpi192 };

struct SettleCase {
    const char* Name;
    bool Preview;
    bool NewScreen;  // a monitor docked to the left: the virtual screen grows
    std::vector<Change> Burst;
    std::vector<std::int32_t> Bounds;  // left, top, width, height once settled
    std::int32_t K, StripWidth, ScreenHeight;
    friend void PrintTo(const SettleCase& c, std::ostream* os) { *os << c.Name; }
};

class Settle : public SaverWindowTest, public testing::WithParamInterface<SettleCase> {};

TEST_P(Settle, TheAnimationRestartsOnceAfterTheChangesStop) {
    const SettleCase& c = GetParam();
    TfrmScrSrv& w = Create(c.Preview);
    TthrScrSrv* const first = w.FEngine;
    const auto bounds = [&w] {
        return std::vector<std::int32_t>({w.Left(), w.Top(), w.Width(), w.Height()});
    };
    const std::vector<std::int32_t> before = bounds();
    if (c.NewScreen) {
        auto& metrics = plat::mem::Log().Metrics;
        metrics[plat::SystemMetric::XVirtualScreen] = -2560;
        metrics[plat::SystemMetric::CxVirtualScreen] = 2560 + 1920;
        metrics[plat::SystemMetric::CyVirtualScreen] = 1440;
    }
    bool covered = false;
    for (const Change change : c.Burst) {
        const int repaints = w.RepaintCount();
        if (change == Change::Display) {
            w.Perform(plat::msg::kDisplayChange, 32, 0);
            covered = !c.Preview;
        } else {
            w.Perform(plat::msg::kDpiChanged, (192u << 16) | 192u, 0);
        }
        // Nothing restarts inside the burst.
        EXPECT_EQ(w.FEngine, first);
        EXPECT_EQ(w.PixelScale(), 1);
        if (covered) {
            // But a display change covers the new screen at once, painted black there and then,
            // the old trains stopped.
            EXPECT_TRUE(first->Finished());
            EXPECT_TRUE(w.FStrips.empty());
            EXPECT_EQ(bounds(), c.Bounds);
            if (change == Change::Display) {
                EXPECT_GT(w.RepaintCount(), repaints) << "not painted at once";
            }
        } else {
            EXPECT_FALSE(first->Finished());
            EXPECT_EQ(bounds(), before);
        }
    }
    auto& timers = plat::mem::Log().Timers;
    if (c.Preview) {
        EXPECT_TRUE(timers.empty());
    } else {
        ASSERT_EQ(timers.size(), 1u) << "one wait for the whole burst";
        w.Perform(plat::msg::kTimer, timers.begin()->first, 0);
        EXPECT_TRUE(timers.empty()) << "the wait ends with the restart";
    }
    ASSERT_EQ(w.FStrips.size(), 1u);
    EXPECT_TRUE(w.FEngine->Started());
    EXPECT_FALSE(w.FEngine->Finished());
    EXPECT_EQ(bounds(), c.Bounds);
    EXPECT_EQ(w.PixelScale(), c.K);
    EXPECT_EQ(w.FStrips[0]->Width(), c.StripWidth);
    if (!c.Preview) {
        EXPECT_EQ(w.FEngine->ScreenClientHeight, c.ScreenHeight);
    }
    EXPECT_EQ(plat::mem::EndRequests(), 0);
    EXPECT_TRUE(plat::mem::ShownErrors().empty());
}

// A per-monitor aware host whose DPI changes scales its window, and its children hear of it
// after it (WM_DPICHANGED_AFTERPARENT): the preview takes the host's new size and its own new
// DPI at once. A full-screen saver has no parent and ignores the message.
struct AfterParentCase {
    const char* Name;
    bool Preview;
    int Dpi;                  // the window's DPI after the change
    plat::Rect HostRect;      // the host's rectangle after it
    bool Restarted;
    std::int32_t K, StripWidth;
    friend void PrintTo(const AfterParentCase& c, std::ostream* os) { *os << c.Name; }
};

class AfterParent : public SaverWindowTest, public testing::WithParamInterface<AfterParentCase> {};

TEST_P(AfterParent, ThePreviewFollowsItsHostsDpi) {
    const AfterParentCase& c = GetParam();
    plat::mem::Log().WindowRect = plat::Rect{300, 200, 452, 312};
    TfrmScrSrv& w = Create(c.Preview);
    TthrScrSrv* const first = w.FEngine;
    plat::mem::Log().Dpi = c.Dpi;
    plat::mem::Log().WindowRect = c.HostRect;
    w.Perform(plat::msg::kDpiChangedAfterParent, 0, 0);
    // A restart frees the first engine (its successor may take its address).
    if (!c.Restarted) {
        EXPECT_EQ(w.FEngine, first);
    }
    EXPECT_EQ(w.PixelScale(), c.K);
    ASSERT_EQ(w.FStrips.size(), 1u);
    EXPECT_EQ(w.FStrips[0]->Width(), c.StripWidth);
    EXPECT_FALSE(w.FEngine->Finished());
    EXPECT_TRUE(plat::mem::Log().Timers.empty()) << "no wait: the host has settled";
    EXPECT_TRUE(plat::mem::ShownErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AfterParent,
    testing::Values(AfterParentCase{"PreviewTo200Percent", true, 192, {600, 400, 904, 624}, true, 2, 152},
                    AfterParentCase{"PreviewTo150Percent", true, 144, {450, 300, 678, 468}, true, 2, 114},
                    AfterParentCase{"SaverIgnoresIt", false, 192, {0, 0, 1, 1}, false, 1, 1920}),
    [](const auto& p) { return std::string(p.param.Name); });

// The DPI a change brought holds until the restart it causes; the next display change reads
// the window's own again (a monitor docked that the window now lies on).
TEST_F(SaverWindowTest, ADpiChangeHoldsOnlyUntilItsRestart) {
    TfrmScrSrv& w = Create(false);
    const auto settle = [&w] {
        auto& timers = plat::mem::Log().Timers;
        ASSERT_EQ(timers.size(), 1u);
        w.Perform(plat::msg::kTimer, timers.begin()->first, 0);
    };
    w.Perform(plat::msg::kDpiChanged, (192u << 16) | 192u, 0);
    settle();
    EXPECT_EQ(w.PixelScale(), 2);
    w.Perform(plat::msg::kDisplayChange, 32, 0);
    settle();
    EXPECT_EQ(w.PixelScale(), 1);
    EXPECT_EQ(w.FChangedDpi, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Settle,
    testing::Values(
        SettleCase{"OneDisplayChange", false, true, {Change::Display}, {-2560, 0, 4480, 1440}, 1, 4480, 1440},
        SettleCase{"BurstOfFive",
                   false,
                   true,
                   {Change::Display, Change::Display, Change::Display, Change::Display, Change::Display},
                   {-2560, 0, 4480, 1440},
                   1,
                   4480,
                   1440},
        SettleCase{
            "DpiWithoutNewResolution", false, false, {Change::Dpi192}, {0, 0, 1920, 1080}, 2, 960, 540},
        SettleCase{"DpiInsideABurst",
                   false,
                   true,
                   {Change::Display, Change::Dpi192, Change::Display},
                   {-2560, 0, 4480, 1440},
                   2,
                   2240,
                   720},
        SettleCase{"PreviewHearsNeither",
                   true,
                   true,
                   {Change::Display, Change::Dpi192},
                   {0, 0, 152, 112},
                   1,
                   152,
                   0}),
    [](const auto& p) { return std::string(p.param.Name); });

// A desk of monitors at several DPIs: one window and engine a monitor, each at its monitor's
// pixel scale and with its monitor's 600-row rule; at one DPI the one window over the virtual
// screen, as on every desk before.
struct DeskWindow {
    plat::Rect Bounds;
    std::int32_t K;
    bool Tall;
};

struct DeskCase {
    const char* Name;
    std::vector<plat::MonitorInfo> Monitors;
    plat::Rect VirtualScreen;
    std::int32_t PrimaryHeight;
    std::vector<DeskWindow> Windows;  // the saver's own first
    friend void PrintTo(const DeskCase& c, std::ostream* os) { *os << c.Name; }
};

void SetDesk(const std::vector<plat::MonitorInfo>& monitors, const plat::Rect& screen,
             std::int32_t primaryHeight) {
    auto& log = plat::mem::Log();
    log.Monitors = monitors;
    log.Dpi = monitors.front().Dpi;  // the system's: the primary's
    log.Metrics[plat::SystemMetric::XVirtualScreen] = screen.Left;
    log.Metrics[plat::SystemMetric::YVirtualScreen] = screen.Top;
    log.Metrics[plat::SystemMetric::CxVirtualScreen] = screen.Right - screen.Left;
    log.Metrics[plat::SystemMetric::CyVirtualScreen] = screen.Bottom - screen.Top;
    log.Metrics[plat::SystemMetric::CyScreen] = primaryHeight;
}

// The saver's windows, its own first.
std::vector<TfrmScrSrv*> SaverWindows(TfrmScrSrv& w) {
    std::vector<TfrmScrSrv*> all{&w};
    all.insert(all.end(), w.FMonitorWindows.begin(), w.FMonitorWindows.end());
    return all;
}

void ExpectWindows(TfrmScrSrv& w, const std::vector<DeskWindow>& expected) {
    const std::vector<TfrmScrSrv*> all = SaverWindows(w);
    ASSERT_EQ(all.size(), expected.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE("window " + std::to_string(i));
        TfrmScrSrv& f = *all[i];
        const DeskWindow& e = expected[i];
        EXPECT_EQ(plat::Rect({f.Left(), f.Top(), f.Left() + f.Width(), f.Top() + f.Height()}), e.Bounds);
        EXPECT_EQ(f.PixelScale(), e.K);
        EXPECT_EQ(f.FTallScreen, e.Tall);
        const std::int32_t width = (e.Bounds.Right - e.Bounds.Left) / e.K;
        const std::int32_t height = (e.Bounds.Bottom - e.Bounds.Top) / e.K;
        ASSERT_NE(f.FEngine, nullptr);
        EXPECT_TRUE(f.FEngine->Started());
        EXPECT_FALSE(f.FEngine->Finished());
        EXPECT_EQ(f.FEngine->ScreenClientHeight, height);
        ASSERT_FALSE(f.FStrips.empty());
        EXPECT_EQ(f.FStrips[0]->Width(), width);
        EXPECT_LT(f.FEngine->LaneTops[0] + f.FStrips[0]->Height(), height + 1);
        // The saver's own shows as the application runs; the others as they are made.
        if (i > 0) {
            EXPECT_TRUE(f.Visible());
        }
    }
}

class Desks : public SaverWindowTest, public testing::WithParamInterface<DeskCase> {};

TEST_P(Desks, EachMonitorOfItsOwnDpiHasItsOwnWindow) {
    const DeskCase& c = GetParam();
    SetDesk(c.Monitors, c.VirtualScreen, c.PrimaryHeight);
    TfrmScrSrv& w = Create(false);
    ExpectWindows(w, c.Windows);
    EXPECT_EQ(plat::mem::AwayWatches(), static_cast<int>(c.Windows.size()));
    EXPECT_EQ(plat::mem::Log().CursorCount, -1) << "hidden once for the whole saver";
    EXPECT_TRUE(plat::mem::ShownErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Desks,
    testing::Values(DeskCase{"OneDpi",
                             {{{0, 0, 1920, 1080}, 144}, {{1920, 0, 3840, 1200}, 144}},
                             {0, 0, 3840, 1200},
                             1080,
                             {{{0, 0, 3840, 1200}, 2, true}}},
                    DeskCase{"Laptop150RightOf100",
                             {{{0, 0, 1920, 1080}, 96}, {{1920, 0, 4800, 1800}, 144}},
                             {0, 0, 4800, 1800},
                             1080,
                             {{{0, 0, 1920, 1080}, 1, true}, {{1920, 0, 4800, 1800}, 2, true}}},
                    // A short monitor beside a tall primary keeps its own, smaller formation count.
                    DeskCase{
                        "ThreeMonitors",
                        {{{0, 0, 2880, 1800}, 144}, {{-1024, 0, 0, 600}, 96}, {{2880, 0, 6720, 2160}, 240}},
                        {-1024, 0, 6720, 2160},
                        1800,
                        {{{0, 0, 2880, 1800}, 2, true},
                         {{-1024, 0, 0, 600}, 1, false},
                         {{2880, 0, 6720, 2160}, 3, true}}}),
    [](const auto& p) { return std::string(p.param.Name); });

// Input on any monitor's window ends the whole saver: the saver's window closes, every engine
// stops, and the cursor comes back once. The pointer is compared on the whole screen, so a
// move across a monitor's edge counts its true distance.
struct GroupInput {
    const char* Name;
    std::function<void(std::vector<TfrmScrSrv*>&)> Do;
    int Closes;
};

class GroupEnd : public SaverWindowTest, public testing::WithParamInterface<GroupInput> {};

TEST_P(GroupEnd, InputOnAnyWindowEndsThemAll) {
    SetDesk({{{0, 0, 1920, 1080}, 96}, {{1920, 0, 4800, 1800}, 144}, {{-1280, 0, 0, 1024}, 192}},
            {-1280, 0, 4800, 1800}, 1080);
    TfrmScrSrv& w = Create(false);
    std::vector<TfrmScrSrv*> all = SaverWindows(w);
    ASSERT_EQ(all.size(), 3u);
    GetParam().Do(all);
    EXPECT_EQ(plat::mem::EndRequests(), GetParam().Closes);
    for (TfrmScrSrv* f : all) EXPECT_EQ(f->FEngine->Finished(), GetParam().Closes > 0);
    EXPECT_EQ(plat::mem::Log().CursorCount, GetParam().Closes > 0 ? 0 : -1);
    EXPECT_TRUE(plat::mem::ShownErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, GroupEnd,
    testing::Values(GroupInput{"KeyOnAMonitorsWindow", [](auto& all) { all[1]->PerformKeyDown('A', 0); }, 1},
                    GroupInput{"ClickOnAMonitorsWindow",
                               [](auto& all) { all[2]->PerformMouseDown(plat::MouseButton::Left, 0, 5, 5); },
                               1},
                    // (1919, 500) on the first monitor, then (1920, 500) on the second: one pixel.
                    GroupInput{"OnePixelAcrossAnEdge",
                               [](auto& all) {
                                   all[0]->PerformMouseMove(0, 1919, 500);
                                   all[1]->PerformMouseMove(0, 0, 500);
                               },
                               0},
                    GroupInput{"TwoPixelsAcrossAnEdge",
                               [](auto& all) {
                                   all[0]->PerformMouseMove(0, 1919, 500);
                                   all[1]->PerformMouseMove(0, 1, 500);
                               },
                               1},
                    // The third monitor lies left of the origin: its window's (1279, 0) is (-1, 0).
                    GroupInput{"OnePixelLeftOfTheOrigin",
                               [](auto& all) {
                                   all[0]->PerformMouseMove(0, 0, 0);
                                   all[2]->PerformMouseMove(0, 1279, 0);
                               },
                               0},
                    GroupInput{"AnotherProgramActivated",
                               [](auto& all) {
                                   all[2]->Perform(plat::msg::kActivateApp, 1, 0);
                                   all[2]->Perform(plat::msg::kActivateApp, 0, 0);
                               },
                               1},
                    GroupInput{"SystemCloseOnAMonitorsWindow", [](auto& all) { all[1]->Close(); }, 1},
                    GroupInput{"ScreenSaveAnsweredByEach",
                               [](auto& all) {
                                   for (TfrmScrSrv* f : all)
                                       EXPECT_EQ(f->Perform(plat::msg::kSysCommand, 0xF140, 0), 1);
                               },
                               0}),
    [](const auto& p) { return std::string(p.param.Name); });

// A display change can turn the desk from one DPI to several and back: the saver covers the new
// virtual screen at once, in one window, and lays the windows out afresh once it settles.
TEST_F(SaverWindowTest, ADisplayChangeLaysTheWindowsOutAfresh) {
    const std::vector<plat::MonitorInfo> oneDpi{{{0, 0, 1920, 1080}, 96}, {{1920, 0, 3840, 1080}, 96}};
    const std::vector<plat::MonitorInfo> twoDpis{{{0, 0, 1920, 1080}, 96}, {{1920, 0, 4800, 1800}, 144}};
    SetDesk(oneDpi, {0, 0, 3840, 1080}, 1080);
    TfrmScrSrv& w = Create(false);
    const auto change = [&w](const std::vector<plat::MonitorInfo>& desk, const plat::Rect& screen) {
        SetDesk(desk, screen, 1080);
        // Every top-level window hears of it; only the saver's acts (last here: it frees the
        // others).
        for (TfrmScrSrv* f : w.FMonitorWindows) f->Perform(plat::msg::kDisplayChange, 32, 0);
        EXPECT_TRUE(plat::mem::Log().Timers.empty());
        w.Perform(plat::msg::kDisplayChange, 32, 0);
        EXPECT_TRUE(w.FMonitorWindows.empty());
        EXPECT_EQ(plat::Rect({w.Left(), w.Top(), w.Left() + w.Width(), w.Top() + w.Height()}), screen);
        auto& timers = plat::mem::Log().Timers;
        ASSERT_EQ(timers.size(), 1u);
        w.Perform(plat::msg::kTimer, timers.begin()->first, 0);
    };
    change(twoDpis, {0, 0, 4800, 1800});
    ExpectWindows(w, {{{0, 0, 1920, 1080}, 1, true}, {{1920, 0, 4800, 1800}, 2, true}});
    change(oneDpi, {0, 0, 3840, 1080});
    ExpectWindows(w, {{{0, 0, 3840, 1080}, 1, true}});
    EXPECT_EQ(plat::mem::AwayWatches(), 1);
    EXPECT_EQ(plat::mem::EndRequests(), 0);
    EXPECT_EQ(plat::mem::Log().CursorCount, -1);
    EXPECT_TRUE(plat::mem::ShownErrors().empty());
}

// A monitor's window that the system gives its monitor's DPI is placed as planned; another DPI
// means the desk changed, and the saver lays it out afresh.
TEST_F(SaverWindowTest, AMonitorsWindowRestartsTheSaverOnlyForAnotherDpi) {
    SetDesk({{{0, 0, 1920, 1080}, 96}, {{1920, 0, 4800, 1800}, 144}}, {0, 0, 4800, 1800}, 1080);
    TfrmScrSrv& w = Create(false);
    TfrmScrSrv& second = *w.FMonitorWindows.at(0);
    auto& timers = plat::mem::Log().Timers;
    second.Perform(plat::msg::kDpiChanged, (144u << 16) | 144u, 0);
    w.Perform(plat::msg::kDpiChanged, (96u << 16) | 96u, 0);
    EXPECT_TRUE(timers.empty());
    plat::mem::Log().Monitors[1].Dpi = 192;
    second.Perform(plat::msg::kDpiChanged, (192u << 16) | 192u, 0);
    ASSERT_EQ(timers.size(), 1u);
    w.Perform(plat::msg::kTimer, timers.begin()->first, 0);
    ExpectWindows(w, {{{0, 0, 1920, 1080}, 1, true}, {{1920, 0, 4800, 1800}, 2, true}});
    EXPECT_EQ(w.FMonitorWindows.at(0)->FPlace->Dpi, 192);
    EXPECT_TRUE(plat::mem::ShownErrors().empty());
}

}  // namespace
