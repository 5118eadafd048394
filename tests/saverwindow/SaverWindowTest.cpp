// The saver window created as start-up creates it, over the in-memory platform: which input
// closes it, what each close does to the cursor, how it answers the host's system command,
// and where it puts itself on the screen or in the host's preview window.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/UthrScrSrv.h"
#include "platform/Application.h"
#include "platform/FileIO.h"
#include "platform/Form.h"
#include "platform/InMemory.h"
#include "platform/RunMode.h"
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
    EXPECT_EQ(ScreenClientHeight, c.Height);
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
    EXPECT_EQ(ScreenClientHeight, c.ClientHeight);
    ASSERT_EQ(w.FStrips.size(), 1u);
    EXPECT_EQ(w.FStrips[0]->Width(), c.ClientWidth);
    EXPECT_LT(LaneTops[0], c.ClientHeight - 52);
    EXPECT_LT(Positions[0].X, c.ClientWidth);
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
    EXPECT_EQ(FormationCount, 2);
    EXPECT_EQ(frmScrSrv->FEngine->FMaxSpeed, 20);
    EXPECT_EQ(frmScrSrv->FEngine->FTrainMask, 1 << 13);
    EXPECT_EQ(frmScrSrv->FEngine->FSeriesList, (std::vector<SeriesEntry>{{13, 1}}));
}

}  // namespace
