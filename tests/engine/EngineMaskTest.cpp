// Hand-edited train masks: a mask that names series 4, which has no sprites, as "Train=-1" does,
// must never make a turn-back fail; a mask with nothing drawable switches the animation off.
#include <gtest/gtest.h>

#include <algorithm>

#include "EngineHarness.h"

namespace enginetest {
namespace {

class EngineMaskTest : public EngineTest {};

TEST_F(EngineMaskTest, SeriesWithoutSpritesNeverStopTheAnimation) {
    for (const std::int32_t mask : {-1, 0x1FFFF, (1 << 4) | (1 << 14)}) {
        SCOPED_TRACE(testing::Message() << "mask " << mask);
        Scene setup;
        setup.ClientWidth = 480;
        setup.Train = mask;
        TestEngine& engine = Make(setup);
        ASSERT_EQ(engine.FTrainMask, mask);
        ASSERT_EQ(engine.FormationCount, 4);
        for (const SeriesEntry& entry : engine.FSeriesList) EXPECT_GT(entry.VariantCount, 0) << entry.Series;
        // Every formation beyond the right margin before every step: 400 turn-backs, each
        // loading a new sprite. One load in 17 used to draw series 4 and fail.
        for (int step = 0; step < 100; ++step) {
            for (std::size_t i = 0; i < 4; ++i) engine.Positions[i].X = 480 + 301;
            ASSERT_NO_THROW(engine.Step()) << "step " << step;
            for (std::size_t i = 0; i < 4; ++i) {
                const std::int32_t width = engine.FBitmaps[i]->Width();
                ASSERT_TRUE(std::any_of(Catalogue().begin(), Catalogue().end(),
                                        [&](const SpriteFile& s) { return s.Width == width; }));
                ASSERT_EQ(engine.Directions[i], -1);
            }
        }
    }
}

TEST_F(EngineMaskTest, AMaskWithNothingDrawableSwitchesTheAnimationOff) {
    for (const std::int32_t mask : {1 << 4, (1 << 4) | (1 << 17), std::int32_t{-1} & ~0x1FFFF}) {
        SCOPED_TRACE(testing::Message() << "mask " << mask);
        Scene setup;
        setup.Train = mask;
        TestEngine& engine = Make(setup);
        EXPECT_EQ(engine.FTrainMask, 0);
        EXPECT_TRUE(engine.FSeriesList.empty());
        int draws = 0;
        engine.BeforeDraw = [&] { ++draws; };
        engine.FPause = [](std::int32_t) {};
        engine.Execute();
        EXPECT_EQ(draws, 0);
    }
}

}  // namespace
}  // namespace enginetest
