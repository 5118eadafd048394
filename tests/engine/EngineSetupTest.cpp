// The engine's constructor: settings, formation count, speeds, the three end states, placement
// and the choice of lanes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <set>

#include "EngineHarness.h"
#include "base/Errors.h"

namespace enginetest {
namespace {

class EngineSetupTest : public EngineTest {};

// On a screen that is not tall, settings 1 and 2 stand, while 3 gives 1 and 4 gives 2. A setting
// of 7 counts as 4, hence 4 on a tall screen and 2 on the other; 0, negative and missing settings
// give 1.
TEST_F(EngineSetupTest, FormationCountFollowsSettingScreenAndMode) {
    struct Case {
        std::optional<std::int32_t> Formation;
        bool Tall;
        bool Preview;
        std::int32_t Expected;
    };
    const Case cases[] = {
        {0, true, false, 1},  {-3, true, false, 1}, {7, true, false, 4},  {7, false, false, 2},
        {1, false, false, 1}, {2, false, false, 2}, {3, false, false, 1}, {4, false, false, 2},
        {3, true, false, 3},  {4, true, false, 4},  {4, false, true, 1},  {std::nullopt, true, false, 1},
    };
    for (const Case& c : cases) {
        Scene setup;
        setup.Formation = c.Formation;
        setup.TallScreen = c.Tall;
        setup.Preview = c.Preview;
        // Make frees the engine and window of the previous case, so this reference is good for one
        // pass of the loop only.
        TestEngine& engine = Make(setup);
        SCOPED_TRACE(testing::Message() << "Formation " << c.Formation.value_or(-99) << " tall " << c.Tall
                                        << " preview " << c.Preview);
        EXPECT_EQ(engine.FormationCount, c.Expected);
        EXPECT_EQ(Form().FStrips.size(), static_cast<std::size_t>(c.Expected));
        // Preview cuts the count to 1 but leaves the setting as read: here the file's 4 is kept
        // beside a count of 1.
        if (c.Preview) {
            EXPECT_EQ(engine.FFormationSetting, c.Formation.value_or(1));
        }
        for (std::int32_t i = 0; i < MaxFormations; ++i) {
            EXPECT_EQ(engine.FBitmaps[static_cast<std::size_t>(i)] != nullptr, i < c.Expected) << i;
        }
    }
}

// Addition is held between 10 and 300, and a missing one counts as 100. Speeds then run from a
// tenth of the maximum, rounded down, to one below it: 19 gives 1 to 18, and 20 gives 2 to 19.
TEST_F(EngineSetupTest, SpeedsLieBelowTheMaximumAndAboveATenthOfIt) {
    struct Case {
        std::optional<std::int32_t> Addition;
        std::int32_t MaxSpeed;
        std::int32_t Low;
        std::int32_t High;
    };
    const Case cases[] = {
        {0, 10, 1, 9},
        {10, 10, 1, 9},
        {19, 19, 1, 18},
        {20, 20, 2, 19},
        {1000, 300, 30, 299},
        {300, 300, 30, 299},
        {std::nullopt, 100, 10, 99},
    };
    for (const Case& c : cases) {
        Scene setup;
        setup.Addition = c.Addition;
        TestEngine& engine = Make(setup);
        SCOPED_TRACE(testing::Message() << "Addition " << c.Addition.value_or(-1));
        EXPECT_EQ(engine.FMaxSpeed, c.MaxSpeed);
        for (std::int32_t i = 0; i < engine.FormationCount; ++i) {
            EXPECT_GE(engine.FSpeeds[static_cast<std::size_t>(i)], c.Low);
            EXPECT_LE(engine.FSpeeds[static_cast<std::size_t>(i)], c.High);
        }
        // Each starts at the opposite end of the range, so the two equalities after the loop hold
        // only if both ends were really drawn. The widest range has 270 values, which 5000 draws
        // cover amply.
        std::int32_t least = c.High;
        std::int32_t most = c.Low;
        for (int n = 0; n < 5000; ++n) {
            const std::int32_t speed = engine.RandomSpeed();
            ASSERT_GE(speed, c.Low);
            ASSERT_LE(speed, c.High);
            least = std::min(least, speed);
            most = std::max(most, speed);
        }
        EXPECT_EQ(least, c.Low);
        EXPECT_EQ(most, c.High);
    }
}

TEST_F(EngineSetupTest, MaskZeroRunsNoTrainAndTheLoopEndsAtOnce) {
    Scene setup;
    setup.Train = 0;
    TestEngine& engine = Make(setup);
    EXPECT_EQ(engine.FTrainMask, 0);
    // The count and the speeds are settled even though no strip or bitmap is made. Speeds start at
    // 10 because the missing Addition means a maximum of 100.
    EXPECT_EQ(engine.FormationCount, 4);
    EXPECT_TRUE(Form().FStrips.empty());
    EXPECT_TRUE(engine.FSeriesList.empty());
    for (const auto& bitmap : engine.FBitmaps) EXPECT_EQ(bitmap, nullptr);
    for (std::int32_t i = 0; i < engine.FormationCount; ++i)
        EXPECT_GE(engine.FSpeeds[static_cast<std::size_t>(i)], 10);

    int pauses = 0;
    int draws = 0;
    engine.FPause = [&](std::int32_t) { ++pauses; };
    engine.BeforeDraw = [&] { ++draws; };
    // Nothing here calls Terminate, so Execute can return only because the mask is 0, and it must
    // do so before its first pause.
    engine.Execute();
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(draws, 0);
}

TEST_F(EngineSetupTest, AMaskWithoutSeriesLeavesBareStrips) {
    Scene setup;
    // Bit 17 alone, just above the bits 0 to 16 that name series. The mask is not zero when read,
    // so the set-up gets further than with Train=0: the strips are made, and the mask becomes 0
    // only when the first load fails.
    setup.Train = 0x20000;
    TestEngine& engine = Make(setup);
    EXPECT_EQ(engine.FTrainMask, 0);
    EXPECT_EQ(engine.FSeriesCount, 0);
    ASSERT_EQ(Form().FStrips.size(), 4u);
    for (std::int32_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(Strip(i).Picture().Empty()) << i;
        EXPECT_EQ(engine.Positions[static_cast<std::size_t>(i)], TPoint{});
        EXPECT_EQ(engine.LaneTops[static_cast<std::size_t>(i)], 0);
    }
    // Formation 0's bitmap was created and its load failed; nothing after it was created.
    ASSERT_NE(engine.FBitmaps[0], nullptr);
    EXPECT_TRUE(engine.FBitmaps[0]->Empty());
    EXPECT_EQ(engine.FBitmaps[1], nullptr);
}

TEST_F(EngineSetupTest, AFailedLoadOfTheThirdFormationStopsTheSetUp) {
    // Series 13 has a sprite file, series 14 has none; find a seed that draws 13, 13, 14.
    Scratch sprites("partial");
    WriteSprites(sprites.Dir(), {{"M13_00", 759}});
    const std::int32_t mask = (1 << 13) | (1 << 14);
    std::uint32_t seed = 1;
    for (;; ++seed) {
        // Replays the constructor's draws in their order: four speeds out of 90 values (10 to 99),
        // then for each formation a series out of two and a variant out of one. A change to the
        // number or order of the draws there must be repeated here, or the seed found will no
        // longer give 13, 13, 14.
        LfsrState = seed;
        for (int speed = 0; speed < 4; ++speed) (void)LfsrRandom(90);
        std::vector<std::int32_t> series;
        for (int f = 0; f < 3; ++f) {
            series.push_back(LfsrRandom(2) == 0 ? 13 : 14);
            (void)LfsrRandom(1);
        }
        if (series == std::vector<std::int32_t>{13, 13, 14}) break;
    }
    Scene setup;
    setup.Train = mask;
    setup.Seed = seed;
    setup.Sprites = sprites.Dir();
    TestEngine& engine = Make(setup);

    EXPECT_EQ(engine.FTrainMask, 0);
    EXPECT_EQ(Form().FStrips.size(), 4u);
    ASSERT_NE(engine.FBitmaps[0], nullptr);
    ASSERT_NE(engine.FBitmaps[1], nullptr);
    ASSERT_NE(engine.FBitmaps[2], nullptr);
    EXPECT_EQ(engine.FBitmaps[3], nullptr);
    // Loads that succeeded before the failure are kept, not undone.
    EXPECT_EQ(engine.FBitmaps[0]->Width(), 759);
    EXPECT_TRUE(engine.FBitmaps[2]->Empty());
    // Formations 0 and 1 have their sprites, yet their strips are unsized and their positions zero
    // as well: sizing and placement wait until the loads of all formations have succeeded.
    for (std::int32_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(Strip(i).Picture().Empty()) << i;
        EXPECT_EQ(engine.Positions[static_cast<std::size_t>(i)], TPoint{});
    }
}

TEST_F(EngineSetupTest, PlacementAndLanesKeepTheFormationsApart) {
    for (std::int32_t count = 1; count <= 4; ++count) {
        for (std::uint32_t seed : {1u, 77u, 0xDEADBEEFu, 0x12345678u, 31337u}) {
            Scene setup;
            setup.Formation = count;
            setup.Seed = seed;
            TestEngine& engine = Make(setup);
            SCOPED_TRACE(testing::Message() << count << " formations, seed " << seed);
            ASSERT_EQ(engine.FormationCount, count);
            ASSERT_NE(engine.FTrainMask, 0);
            const std::int32_t h = kSpriteHeight;
            for (std::int32_t i = 0; i < count; ++i) {
                const auto u = static_cast<std::size_t>(i);
                EXPECT_GE(engine.Positions[u].X, 0);
                EXPECT_LT(engine.Positions[u].X, 1920);
                EXPECT_EQ(engine.Positions[u].Y, 0);
                EXPECT_TRUE(engine.Directions[u] == 1 || engine.Directions[u] == -1);
                EXPECT_GE(engine.LaneTops[u], 0);
                // The highest lane is 1027, where a sprite 52 high ends within the 1080 rows.
                EXPECT_LT(engine.LaneTops[u], 1080 - h);
                // The strip is sized and black, and waits at the top until its first draw.
                plat::Image& strip = Strip(i);
                EXPECT_EQ(strip.BoundsRect(), (plat::Rect{0, 0, 1920, h}));
                EXPECT_EQ(strip.Picture().Width(), 1920);
                EXPECT_EQ(strip.Picture().Height(), h);
                const auto pixels = strip.Picture().Pixels();
                EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](plat::Pixel p) { return p == 0; }));
                // Strips still at the top never cover one placed before them.
                if (i < count - 1) {
                    // The last formation is exempt: no later strip is left waiting at the top for
                    // its lane to keep clear of.
                    EXPECT_GT(engine.LaneTops[u], h);
                }
                // The distance must exceed the sprite height, so at least one row stays free
                // between two strips. A lane at 100 rules out 48 to 152.
                for (std::int32_t j = 0; j < i; ++j) {
                    EXPECT_GT(std::abs(engine.LaneTops[u] - engine.LaneTops[static_cast<std::size_t>(j)]), h)
                        << i << "/" << j;
                }
            }
        }
    }
}

TEST_F(EngineSetupTest, AWindowLowerThanASpriteStillGetsALane) {
    Scene setup;
    setup.Formation = 1;
    setup.ClientHeight = 40;
    const TestEngine& engine = Make(setup);
    EXPECT_GE(engine.LaneTops[0], 0);
    // The client height less the sprite height is -12 here; the lane has to come from 0 to 11.
    EXPECT_LT(engine.LaneTops[0], kSpriteHeight - 40);
}

TEST_F(EngineSetupTest, AWindowTooLowForItsFormationsIsSetUpWithoutSpinning) {
    // Returning at all is part of the test. At 60 the candidates are 0 to 7, all within a sprite
    // height of each other, so redrawing until a lane came free would never end.
    for (std::int32_t height : {60, 120, 200, 300}) {
        Scene setup;
        setup.ClientHeight = height;
        const TestEngine& engine = Make(setup);
        for (std::int32_t i = 0; i < 4; ++i) {
            EXPECT_GE(engine.LaneTops[static_cast<std::size_t>(i)], 0) << height;
            EXPECT_LT(engine.LaneTops[static_cast<std::size_t>(i)], std::max(height - kSpriteHeight, 1))
                << height;
        }
    }
}

// Lane choice against hand-placed lanes: r = client height - 52 candidates.
TEST_F(EngineSetupTest, LaneScanFindsTheOnlyFreeLane) {
    Scene setup;
    setup.Formation = 2;
    setup.ClientHeight = kSpriteHeight + 106;  // candidates 0..105
    std::set<int> outcomes;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        setup.Seed = seed;
        TestEngine& engine = Make(setup);
        engine.LaneTops[0] = 52;  // blocks 0..104
        // Replaces the state the constructor left, so that each of the 40 choices starts from a
        // different one.
        LfsrState = seed * 2654435761u;
        outcomes.insert(engine.ChooseLaneTop(1));
    }
    // One value in the set means that every seed ended at 105. A single random draw would hit it
    // once in 106 times, so the choice has to search on from a blocked lane.
    EXPECT_EQ(outcomes, std::set<int>{105});
}

TEST_F(EngineSetupTest, WithoutAFreeLaneTheLaneWithMostClearanceIsTaken) {
    struct Case {
        std::int32_t ClientHeight;
        std::array<std::int32_t, 3> Others;
        std::int32_t Expected;
    };
    const Case cases[] = {
        // Candidates 0..147: the bottom keeps 5 pixels of overlap only.
        {200, {0, 50, 100}, 147},
        // Candidates 0..249, all covered: 50 and 150 overlap a neighbour by 2 pixels, the ends more.
        {302, {0, 100, 200}, 50},
    };
    for (const Case& c : cases) {
        Scene setup;
        setup.ClientHeight = c.ClientHeight;
        TestEngine& engine = Make(setup);
        // Overwrites the lanes of formations 0 to 2; formation 3 is the one that chooses again.
        std::copy(c.Others.begin(), c.Others.end(), engine.LaneTops.begin());
        // In the second case 50 and 150 are both 50 away from their nearest neighbour, against 49
        // for the bottom lane 249. The lower of the two equals wins.
        EXPECT_EQ(engine.ChooseLaneTop(3), c.Expected) << c.ClientHeight;
    }
}

TEST_F(EngineSetupTest, AnEngineNeverStartedIsFreedWithoutRunningItsLoop) {
    Scene setup;
    TestEngine& engine = Make(setup);
    ASSERT_NE(engine.FTrainMask, 0) << "an engine without trains would end its loop before a pass anyway";
    // A pass that the free started ends at its first pause, so the free returns and the pass
    // is counted instead of stepping for ever.
    std::atomic<int> passes{0};
    engine.FPause = [&](std::int32_t) {
        ++passes;
        throw plat::Exception("the loop ran");
    };
    // Used instead of Make because it builds no new engine. From here on the reference above
    // dangles, so only the counter may be read.
    Prepare(setup);  // frees the engine
    EXPECT_EQ(passes, 0);
}

}  // namespace
}  // namespace enginetest
