// Many steps of four formations over random train masks: every turn-back, lane choice and
// clipped draw on the way must stay inside its bounds (the sanitizer builds watch the rest).
#include <gtest/gtest.h>

#include <cstdlib>

#include "EngineHarness.h"

namespace enginetest {
namespace {

// Runs ten engines in turn, each on its own train mask, and after every step checks the speed,
// position, sprite height and lane of its four formations. Masks and seeds come from one generator
// with a fixed start, so each run builds the same scenes. Direction changes are counted along the
// way, to show at the end that turn-backs really happened.
class EngineSoakTest : public EngineTest {};

TEST_F(EngineSoakTest, FourFormationsOverRandomMasks) {
    constexpr std::int32_t kWidth = 480;  // narrow, so that turn-backs come often
    constexpr std::int32_t kHeight = 600;
    constexpr int kMasks = 10;
    constexpr int kSteps = 600;
    std::uint32_t pick = 0x9E3779B9u;
    std::int64_t turnBacks = 0;
    for (int round = 0; round < kMasks; ++round) {
        pick = pick * 1664525u + 1013904223u;
        // Keeps bits 0 to 16 without bit 4; the shift leaves 24 bits, so the cast can't go
        // negative.
        std::int32_t mask = static_cast<std::int32_t>(pick >> 8) & 0x1FFEF;
        if (mask == 0) mask = 1;
        Scene setup;
        setup.ClientWidth = kWidth;
        setup.ClientHeight = kHeight;
        setup.Addition = round % 2 == 0 ? 300 : 120;
        setup.Train = mask;
        setup.Seed = pick | 1u;
        TestEngine& engine = Make(setup);
        ASSERT_EQ(engine.FTrainMask, mask);
        const std::int32_t low = engine.FMaxSpeed / 10;
        for (int step = 0; step < kSteps; ++step) {
            // A copy, since Step changes the directions in place.
            const auto before = engine.Directions;
            engine.Step();
            for (std::size_t i = 0; i < 4; ++i) {
                if (engine.Directions[i] != before[i]) ++turnBacks;
                const std::int32_t w = engine.FBitmaps[i]->Width();
                ASSERT_EQ(engine.FBitmaps[i]->Height(), kSpriteHeight);
                ASSERT_GE(engine.FSpeeds[i], low);
                ASSERT_LT(engine.FSpeeds[i], engine.FMaxSpeed);
                // The 300 is the larger of the two Addition values, so rounds with 120 get a
                // looser bound.
                ASSERT_GE(engine.Positions[i].X, -(w + 300) - engine.FMaxSpeed);
                ASSERT_LE(engine.Positions[i].X, kWidth + 300 + engine.FMaxSpeed + 300);
                ASSERT_GE(engine.LaneTops[i], 0);
                ASSERT_LT(engine.LaneTops[i], kHeight - kSpriteHeight);
                ASSERT_EQ(Strip(static_cast<std::int32_t>(i)).Top(), engine.LaneTops[i]);
                // Each pair is compared once; lanes closer than a sprite's height would let two
                // trains overlap.
                for (std::size_t j = 0; j < i; ++j)
                    ASSERT_GT(std::abs(engine.LaneTops[i] - engine.LaneTops[j]), kSpriteHeight);
            }
        }
    }
    // Out of 24000 formation steps; too few turn-backs would leave the bounds above hardly tried.
    EXPECT_GT(turnBacks, 500) << turnBacks;
}

}  // namespace
}  // namespace enginetest
