// Windows too small for the usual placement, as a preview host can hand over: one exactly a
// sprite high still runs its train in the one lane there is; one without width stays black.
// Neither may fail its start, which would put up an error box in the host's preview.
#include <gtest/gtest.h>

#include <algorithm>

#include "EngineHarness.h"
#include "platform/Application.h"
#include "platform/memory/InMemory.h"

namespace enginetest {
namespace {

class EnginePreviewSizeTest : public EngineTest {};

TEST_F(EnginePreviewSizeTest, AWindowOneSpriteHighRunsInItsOnlyLane) {
    struct Case {
        bool Preview;
        std::int32_t Formation;
    };
    for (const Case c : {Case{true, 4}, Case{false, 2}}) {
        SCOPED_TRACE(testing::Message() << "preview " << c.Preview);
        constexpr std::int32_t kWidth = 200;
        Scene setup;
        setup.Preview = c.Preview;
        setup.TallScreen = false;
        setup.Formation = c.Formation;
        setup.ClientWidth = kWidth;
        setup.ClientHeight = kSpriteHeight;
        TestEngine& engine = Make(setup);
        ASSERT_NE(engine.FTrainMask, 0);
        ASSERT_EQ(engine.FormationCount, c.Preview ? 1 : 2);
        int draws = 0;
        engine.BeforeDraw = [&] { ++draws; };
        for (int step = 0; step < 300; ++step) {
            // Beyond the right margin every tenth step: a turn-back draws a new lane each time.
            if (step % 10 == 0) engine.Positions[0].X = kWidth + 301;
            engine.Step();
            for (std::int32_t i = 0; i < engine.FormationCount; ++i) {
                ASSERT_EQ(engine.LaneTops[static_cast<std::size_t>(i)], 0);
                ASSERT_EQ(Strip(i).BoundsRect(), (plat::Rect{0, 0, kWidth, kSpriteHeight}));
            }
        }
        EXPECT_EQ(draws, 300 * engine.FormationCount);
    }
}

TEST_F(EnginePreviewSizeTest, AWindowWithoutWidthStaysBlack) {
    struct Case {
        bool Preview;
        std::int32_t Height;
    };
    for (const Case c : {Case{true, 150}, Case{true, kSpriteHeight}, Case{false, 1080}}) {
        SCOPED_TRACE(testing::Message() << "preview " << c.Preview << " height " << c.Height);
        Scene setup;
        setup.Preview = c.Preview;
        setup.ClientWidth = 0;
        setup.ClientHeight = c.Height;
        Prepare(setup);
        // The in-memory form takes a fake width of 0 as unset; its window width then counts.
        Form().SetWidth(0);
        ASSERT_EQ(Form().ClientWidth(), 0);
        TestEngine engine(Form());
        EXPECT_EQ(engine.FTrainMask, 0);
        // The strips exist but were never sized or filled, so nothing shows.
        ASSERT_EQ(Form().FStrips.size(), static_cast<std::size_t>(engine.FormationCount));
        for (std::int32_t i = 0; i < engine.FormationCount; ++i) EXPECT_TRUE(Strip(i).Picture().Empty()) << i;
        int pauses = 0;
        int draws = 0;
        engine.FPause = [&](std::int32_t) { ++pauses; };
        engine.BeforeDraw = [&] { ++draws; };
        engine.Execute();
        EXPECT_EQ(pauses, 0);
        EXPECT_EQ(draws, 0);
    }
}

// The same through the saver window as start-up creates it in a preview host of those sizes:
// no error box, and the window either runs its train or stays black.
TEST(PreviewHost, TooSmallToAnimateShowsNoErrorBox) {
    struct Case {
        plat::Rect Host;
        bool Runs;
    };
    for (const Case c : {Case{{0, 0, 200, kSpriteHeight}, true}, Case{{0, 0, 0, 150}, false},
                         Case{{0, 0, 0, kSpriteHeight}, false}}) {
        SCOPED_TRACE(testing::Message() << c.Host.Right << "x" << c.Host.Bottom);
        plat::Application::Instance().Initialize();
        plat::mem::ResetApplication();
        plat::mem::Log() = plat::mem::WindowApiLog{};
        plat::mem::Log().WindowRect = c.Host;
        plat::mem::SetModuleFileName("/nonexistent/mareto-preview-size/Mareto.scr");
        plat::mem::SetResourceDirectory(CatalogueSpriteDir());
        IsPreview = true;
        PreviewParent = 0x5150;
        plat::Application::Instance().CreateForm(frmScrSrv);
        EXPECT_TRUE(plat::mem::ShownErrors().empty()) << plat::mem::ShownErrors().front();
        ASSERT_NE(frmScrSrv->FEngine, nullptr);
        EXPECT_EQ(frmScrSrv->FEngine->FTrainMask != 0, c.Runs);
        TthrScrSrv* engine = frmScrSrv->FEngine;
        plat::mem::ResetApplication();  // the destroy handler stops the worker first
        delete engine;
        frmScrSrv = nullptr;
        IsPreview = false;
        PreviewParent = 0;
    }
}

}  // namespace
}  // namespace enginetest
