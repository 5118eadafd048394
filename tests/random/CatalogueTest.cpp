/*
 * Checks the series tables against each other and against the settings masks, then follows a mask
 * through to a drawn sprite: BuildSeriesList turns it into entries of series and variant count,
 * and DrawSprite picks an entry and one of its variants. The draws read the global LfsrState, so
 * each test that draws sets it first and does not depend on what ran before.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "engine/Catalogue.h"
#include "engine/RandLib.h"
#include "base/Errors.h"
#include "settings/Settings.h"

namespace {

TEST(Catalogue, TablesAgree) {
    int sprites = 0;
    for (std::int32_t k = 0; k < SeriesTotal; ++k) {
        EXPECT_EQ(SeriesBits[static_cast<std::size_t>(k)], std::int32_t{1} << k);
        sprites += SeriesVariants[static_cast<std::size_t>(k)];
    }
    EXPECT_EQ(sprites, 35);
    EXPECT_EQ(SeriesCaptions[0], "A系");
    EXPECT_EQ(SeriesCaptions[14], "支線 T型");
    EXPECT_EQ(SeriesCaptions[16], "支線 V系");
    EXPECT_EQ(std::string_view(MissingImageMessage), "存在しない画像が指定されました。");
}

struct MaskCase {
    std::int32_t Mask;
    std::vector<std::int32_t> Series;
};

TEST(Catalogue, SeriesListFromMask) {
    const std::vector<std::int32_t> all16 = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // 131055 is 0x1FFEF, bits 0 to 16 without bit 4, so it lists the same series as -1 and
    // 0x1FFFF. Bit 17 (0x20000) and the sign bit alone list nothing, and 0x04010 keeps 14 but
    // drops 4.
    const MaskCase cases[] = {
        // Series 4 has no sprites and is never listed, whatever the mask says.
        {131055, all16},  {0x04000, {14}},    {-1, all16}, {0x00010, {}},
        {0x20000, {}},    {0x04010, {14}},    {0, {}},     {std::numeric_limits<std::int32_t>::min(), {}},
        {0x1FFFF, all16}, {0x10001, {0, 16}},
    };
    for (const MaskCase& c : cases) {
        std::vector<SeriesEntry> expected;
        for (const std::int32_t k : c.Series)
            expected.push_back({k, SeriesVariants[static_cast<std::size_t>(k)]});
        EXPECT_EQ(BuildSeriesList(c.Mask), expected) << "mask " << c.Mask;
    }
}

// The mask is rebuilt from the variant counts, so giving a series its first sprite, or taking its
// last, fails here until both settings masks follow.
TEST(Catalogue, DefaultMaskIsEverySeriesWithSprites) {
    std::int32_t drawable = 0;
    for (std::int32_t k = 0; k < SeriesTotal; ++k) {
        if (SeriesVariants[static_cast<std::size_t>(k)] > 0)
            drawable |= SeriesBits[static_cast<std::size_t>(k)];
    }
    EXPECT_EQ(settings::kDefaultTrainMask, drawable);
    EXPECT_EQ(settings::kWritableTrainMask, drawable);
    EXPECT_EQ(BuildSeriesList(settings::kDefaultTrainMask).size(), 16u);
}

// Two digits are a minimum: 123 is written in full, and a minus sign comes on top of the padding,
// giving m-01.
TEST(Catalogue, SpriteNames) {
    EXPECT_EQ(SpriteName(6, 2), "m06_02");
    EXPECT_EQ(SpriteName(16, 0), "m16_00");
    EXPECT_EQ(SpriteName(0, 0), "m00_00");
    EXPECT_EQ(SpriteName(123, 7), "m123_07");
    EXPECT_EQ(SpriteName(-1, 0), "m-01_00");
}

TEST(Catalogue, DrawIsUniformOverSeriesThenOverVariants) {
    const auto list = BuildSeriesList(settings::kDefaultTrainMask);
    const auto count = static_cast<std::int32_t>(list.size());
    // The seed must not be zero: the register never leaves that state and every draw would give 0.
    LfsrState = 0x2468ACE1u;
    constexpr int kDraws = 160000;
    std::array<std::array<int, 3>, SeriesTotal> hits{};
    for (int i = 0; i < kDraws; ++i) {
        const SpriteChoice c = DrawSprite(list, count);
        ASSERT_GE(c.Variant, 0);
        ASSERT_LT(c.Variant, SeriesVariants.at(static_cast<std::size_t>(c.Series)));
        ++hits.at(static_cast<std::size_t>(c.Series)).at(static_cast<std::size_t>(c.Variant));
    }
    // Chi-square over the 16 series (15 degrees of freedom): 60 is far beyond the 0.01 %
    // tail, and the seed is fixed, so this cannot flicker.
    const double perSeries = double{kDraws} / 16;
    double chiSeries = 0;
    for (std::int32_t k = 0; k < SeriesTotal; ++k) {
        const auto& h = hits[static_cast<std::size_t>(k)];
        const int n = h[0] + h[1] + h[2];
        // Series 4 must never be drawn. Skipping it also keeps its empty count from adding 10000
        // to the sum and avoids dividing by its zero variants.
        if (k == 4) {
            EXPECT_EQ(n, 0);
            continue;
        }
        chiSeries += (n - perSeries) * (n - perSeries) / perSeries;
        const int variants = SeriesVariants[static_cast<std::size_t>(k)];
        double chiVariants = 0;
        for (int v = 0; v < variants; ++v) {
            // The expected count comes from the series' own hits, not from perSeries, so an uneven
            // choice of series does not count against its variants.
            const double expect = double{static_cast<double>(n)} / variants;
            chiVariants += (h[static_cast<std::size_t>(v)] - expect) *
                           (h[static_cast<std::size_t>(v)] - expect) / expect;
        }
        EXPECT_LT(chiVariants, 25.0) << "series " << k;
    }
    EXPECT_LT(chiSeries, 60.0);
}

// A range of zero raises EDivByZero: first the empty count, then the variant count of series 4,
// reached after its entry is picked. With count 5, any index drawn lies outside the empty list.
TEST(Catalogue, DrawFailuresComeFromTheRandomSource) {
    LfsrState = 0x13579BDFu;
    EXPECT_THROW((void)DrawSprite({}, 0), plat::EDivByZero);
    EXPECT_THROW((void)DrawSprite({{4, 0}}, 1), plat::EDivByZero);
    EXPECT_THROW((void)DrawSprite({}, 5), plat::ERangeError) << "count larger than the list";
}

}  // namespace
