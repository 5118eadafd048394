// The motion loop and the draw step, run on the test's own thread: the synchronised call runs
// the step at once there, and the injected pause counts the loop's passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "EngineHarness.h"
#include "platform/Application.h"
#include "base/Errors.h"

namespace enginetest {
namespace {

constexpr std::int32_t kWidth = 1920;

class EngineLoopTest : public EngineTest {
protected:
    // One formation of series 13 (759 wide) or 14 (325 wide), at a known place.
    TestEngine& MakeSingle(std::int32_t x, std::int32_t direction, std::int32_t speed) {
        Scene setup;
        setup.Formation = 1;
        setup.Train = (1 << 13) | (1 << 14);
        TestEngine& engine = Make(setup);
        engine.Positions[0] = TPoint{x, 0};
        engine.Directions[0] = direction;
        engine.FSpeeds[0] = speed;
        return engine;
    }

    // The strip as it should look with the sprite at x: the sprite where it falls, black elsewhere.
    void ExpectStripShows(std::int32_t i, std::int32_t x) {
        const plat::Bitmap& picture = Strip(i).Picture();
        const plat::Bitmap& sprite = *Engine().FBitmaps[static_cast<std::size_t>(i)];
        for (std::int32_t row = 0; row < picture.Height(); ++row) {
            for (std::int32_t col = 0; col < picture.Width(); ++col) {
                const std::int64_t sx = std::int64_t{col} - x;
                const plat::Pixel expected = sx >= 0 && sx < sprite.Width()
                                                 ? sprite.At(static_cast<std::int32_t>(sx), row)
                                                 : plat::kBlack;
                ASSERT_EQ(picture.At(col, row), expected) << "column " << col << " row " << row << " x " << x;
            }
        }
    }
};

TEST_F(EngineLoopTest, TurnBackBoundaries) {
    struct Case {
        const char* Name;
        std::int64_t X;  // relative to the edge named below
        bool FromLeft;   // X is -(sprite width + 300) + X, else client width + 300 + X
        bool Turns;
    };
    const Case cases[] = {
        {"on the left margin", 0, true, false},
        {"a pixel beyond the left margin", -1, true, true},
        {"far beyond the left margin", -100000, true, true},
        {"on the right margin", 0, false, false},
        {"a pixel beyond the right margin", 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TestEngine& engine = MakeSingle(0, c.FromLeft ? -1 : 1, 5);
        const std::int32_t width = engine.FBitmaps[0]->Width();
        const auto x = static_cast<std::int32_t>(c.FromLeft ? -(width + 300) + c.X : kWidth + 300 + c.X);
        engine.Positions[0].X = x;
        engine.LaneTops[0] = 7;
        engine.Step();
        if (!c.Turns) {
            EXPECT_EQ(engine.Positions[0].X, x + 5 * (c.FromLeft ? -1 : 1));
            EXPECT_EQ(engine.Directions[0], c.FromLeft ? -1 : 1);
            EXPECT_EQ(engine.LaneTops[0], 7);
            EXPECT_EQ(engine.FSpeeds[0], 5);
        } else if (c.FromLeft) {
            // Back exactly on the margin with the new sprite, then advanced by the new speed.
            const std::int32_t newWidth = engine.FBitmaps[0]->Width();
            EXPECT_EQ(engine.Directions[0], 1);
            EXPECT_EQ(engine.Positions[0].X, -(newWidth + 300) + engine.FSpeeds[0]);
            EXPECT_GE(engine.FSpeeds[0], 10);
            // The draw of that step showed nothing of it.
            ExpectStripShows(0, -(newWidth + 300));
        } else {
            EXPECT_EQ(engine.Directions[0], -1);
            EXPECT_EQ(engine.Positions[0].X, x - engine.FSpeeds[0]);
        }
        EXPECT_EQ(Strip(0).Top(), engine.LaneTops[0]);
    }
}

TEST_F(EngineLoopTest, EveryFrameShowsOnlyTheCurrentSpriteAcrossTurnBacks) {
    // Sprites of two widths swap at turn-backs, so a narrower one follows a wider one.
    TestEngine& engine = MakeSingle(kWidth - 50, 1, 299);
    int turnBacks = 0;
    for (int step = 0; step < 200; ++step) {
        const std::int32_t direction = engine.Directions[0];
        engine.Step();
        const std::int32_t drawnAt = engine.Positions[0].X - engine.FSpeeds[0] * engine.Directions[0];
        ASSERT_NO_FATAL_FAILURE(ExpectStripShows(0, drawnAt)) << "step " << step;
        if (engine.Directions[0] != direction) ++turnBacks;
    }
    EXPECT_GE(turnBacks, 4);
}

TEST_F(EngineLoopTest, BeyondTheRightMarginEveryStepTurnsBackUntilWithin) {
    TestEngine& engine = MakeSingle(kWidth + 300 + 2000, 1, 5);
    int turnBacks = 0;
    while (engine.Positions[0].X > kWidth + 300) {
        const std::int32_t before = engine.Positions[0].X;
        const std::uint32_t state = LfsrState;
        engine.Directions[0] = 1;
        engine.Step();
        ASSERT_NE(LfsrState, state) << "no new sprite, lane and speed";
        ASSERT_EQ(engine.Directions[0], -1);
        ASSERT_EQ(engine.Positions[0].X, before - engine.FSpeeds[0]);
        ++turnBacks;
    }
    EXPECT_GE(turnBacks, 2000 / 99);
    // Within the margin it runs on without drawing anything new.
    const std::uint32_t state = LfsrState;
    const std::int32_t speed = engine.FSpeeds[0];
    engine.Step();
    EXPECT_EQ(LfsrState, state);
    EXPECT_EQ(engine.FSpeeds[0], speed);
}

TEST_F(EngineLoopTest, TheDrawShowsThePositionBeforeTheAdvance) {
    TestEngine& engine = MakeSingle(100, 1, 7);
    const std::int32_t w = engine.FBitmaps[0]->Width();
    // Each draw overwrites the previous picture completely, partly clipped or not.
    const std::int32_t places[] = {100, -10, kWidth - 5, 3, -(w - 1), kWidth - w, -w, kWidth, 600};
    engine.LaneTops[0] = 333;
    for (const std::int32_t x : places) {
        engine.Positions[0].X = x;
        engine.Directions[0] = x % 2 == 0 ? 1 : -1;
        engine.Step();
        ExpectStripShows(0, x);
        EXPECT_EQ(engine.Positions[0].X, x + 7 * engine.Directions[0]);
        EXPECT_EQ(Strip(0).Top(), 333);
    }
}

TEST_F(EngineLoopTest, AStepHandlesEachFormationInTurnBeforeTheNext) {
    Scene setup;
    TestEngine& engine = Make(setup);
    for (std::size_t i = 0; i < 4; ++i) {
        engine.Positions[i].X = kWidth + 301;
        engine.Directions[i] = 1;
    }
    struct Seen {
        std::int32_t Index;
        std::array<std::int32_t, 4> Directions;
    };
    std::vector<Seen> seen;
    engine.BeforeDraw = [&] { seen.push_back(Seen{engine.DrawIndex, engine.Directions}); };
    engine.Step();
    ASSERT_EQ(seen.size(), 4u);
    for (std::int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[static_cast<std::size_t>(i)].Index, i);
        for (std::int32_t j = 0; j < 4; ++j) {
            // At the draw of i, formations up to i have turned back and the others not yet.
            EXPECT_EQ(seen[static_cast<std::size_t>(i)].Directions[static_cast<std::size_t>(j)],
                      j <= i ? -1 : 1);
        }
    }
}

TEST_F(EngineLoopTest, AStepFollowsEvery110MsPause) {
    Scene setup;
    setup.Formation = 2;
    TestEngine& engine = Make(setup);
    for (std::size_t i = 0; i < 2; ++i) {
        engine.Positions[i].X = 800;
        engine.FSpeeds[i] = 1;
    }
    int pauses = 0;
    std::vector<int> drawnAfter;
    engine.FPause = [&](std::int32_t ms) {
        EXPECT_EQ(ms, 110);
        if (++pauses == 5) engine.Terminate();
    };
    engine.BeforeDraw = [&] { drawnAfter.push_back(pauses); };
    engine.Execute();
    EXPECT_EQ(pauses, 5);
    // A request during the pause ends the loop without another step.
    EXPECT_EQ(drawnAfter, (std::vector<int>{1, 1, 2, 2, 3, 3, 4, 4}));
}

TEST_F(EngineLoopTest, ATerminationDuringAStepLetsItFinishAndTurnsBackToTheTop) {
    Scene setup;
    TestEngine& engine = Make(setup);
    for (std::size_t i = 0; i < 4; ++i) engine.Positions[i].X = 500;
    engine.Positions[2].X = kWidth + 400;  // turns back after the request
    engine.LaneTops[2] = 400;
    int pauses = 0;
    engine.FPause = [&](std::int32_t) { ++pauses; };
    std::vector<std::int32_t> drawn;
    engine.BeforeDraw = [&] {
        drawn.push_back(engine.DrawIndex);
        if (engine.DrawIndex == 1) engine.Terminate();
    };
    engine.Execute();
    EXPECT_EQ(drawn, (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(pauses, 1);  // the step's own pause; the request is seen after the step
    EXPECT_EQ(engine.Directions[2], -1);
    EXPECT_EQ(engine.LaneTops[2], 0);
    EXPECT_EQ(Strip(2).Top(), 0);
}

TEST_F(EngineLoopTest, AFailingTurnBackEndsTheLoop) {
    Scene setup;
    setup.Formation = 2;
    TestEngine& engine = Make(setup);
    // A hand-edited mask naming series 4, which has no sprites.
    engine.FSeriesList = {SeriesEntry{4, 0}};
    engine.FSeriesCount = 1;
    engine.Positions[1].X = -100000;
    int draws = 0;
    engine.BeforeDraw = [&] { ++draws; };
    engine.FPause = [](std::int32_t) {};
    EXPECT_THROW(engine.Execute(), plat::EDivByZero);
    EXPECT_EQ(draws, 1);
}

TEST_F(EngineLoopTest, PositionsNeverWrap) {
    TestEngine& engine = MakeSingle(0, 1, 299);
    engine.Positions[0].X = std::numeric_limits<std::int32_t>::max() - 100;
    engine.FSeriesList.clear();  // a turn-back would fail first; keep it on the advance
    engine.FSeriesCount = 0;
    // Within the margin by the test's reckoning only if the client were huge: fake it.
    Form().SetClientSize(std::numeric_limits<std::int32_t>::max() - 300, 1080);
    EXPECT_THROW(engine.Step(), plat::EIntOverflow);
}

}  // namespace
}  // namespace enginetest
