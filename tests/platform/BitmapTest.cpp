// Copies between bitmaps whose rectangles lie near the ends of the coordinate range, as a
// sprite far off screen has them; the ink rectangle through any mix of drawing calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

#include "../common/NumberedBitmap.h"
#include "platform/Bitmap.h"

namespace {

using plat::Bitmap;
using plat::Pixel;
using plat::Rect;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

TEST(Bitmap, CopyRectPlacesWhatLiesInsideTheSourceWhereverTheRectanglesStart) {
    const Bitmap src = testutil::NumberedBitmap(4, 3);
    struct Case {
        std::int32_t X, Y;
        Rect Source;
        std::int32_t ShiftX, ShiftY;  // where source pixel (0, 0) lands; kMax: nothing lands
    };
    const Case cases[] = {
        {0, 0, {0, 0, 4, 3}, 0, 0},
        {2, 1, {0, 0, 4, 3}, 2, 1},
        {-3, -2, {0, 0, 4, 3}, -3, -2},
        // A source rectangle that starts far before the source: its part inside is offset by
        // the distance, which does not fit in 32 bits.
        {kMin, kMin, {kMin, kMin, 4, 3}, 0, 0},
        {kMin + 1, kMin, {kMin, kMin, kMax, kMax}, 1, 0},
        {0, 0, {kMin, kMin, 4, 3}, kMax, kMax},
        {kMax, kMax, {0, 0, 4, 3}, kMax, kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "to " << c.X << "," << c.Y << " from " << c.Source.Left << "," << c.Source.Top);
        Bitmap dst(6, 5);
        dst.CopyRect(c.X, c.Y, src, c.Source);
        for (std::int32_t y = 0; y < dst.Height(); ++y) {
            for (std::int32_t x = 0; x < dst.Width(); ++x) {
                const std::int64_t sx = std::int64_t{x} - c.ShiftX;
                const std::int64_t sy = std::int64_t{y} - c.ShiftY;
                const bool inside = c.ShiftX != kMax && sx >= 0 && sx < 4 && sy >= 0 && sy < 3;
                const Pixel expected =
                    inside ? src.At(static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy)) : 0;
                ASSERT_EQ(dst.At(x, y), expected) << "at " << x << "," << y;
            }
        }
    }
}

// Whatever the calls, nothing outside the ink rectangle is anything but black.
TEST(Bitmap, NoDrawingCallLeavesColourOutsideTheInk) {
    std::mt19937 random(20261216);
    const auto pick = [&](std::int32_t lo, std::int32_t hi) {
        return std::uniform_int_distribution<std::int32_t>(lo, hi)(random);
    };
    const Bitmap sprite = testutil::NumberedBitmap(7, 4);
    for (std::int32_t trial = 0; trial < 300; ++trial) {
        Bitmap b(20, 8);
        for (std::int32_t step = 0; step < 12; ++step) {
            const Rect r{pick(-3, 22), pick(-3, 10), pick(-3, 22), pick(-3, 10)};
            switch (pick(0, 5)) {
                case 0: b.FillRect(r, plat::kBlack); break;
                case 1: b.FillRect(r, 0xFF000000); break;  // black with a top byte
                case 2: b.FillRect(r, plat::Rgb(0, 0, 1)); break;
                case 3: b.CopyRect(r.Left, r.Top, sprite, Rect{pick(-2, 7), pick(-2, 4), pick(0, 9), pick(0, 6)}); break;
                case 4: b.SetSize(pick(0, 24), pick(0, 10)); break;
                default: b.Row(pick(0, b.Height() - 1))[0] = 1; break;
            }
            if (b.Empty()) b.SetSize(20, 8);
            for (std::int32_t y = 0; y < b.Height(); ++y) {
                for (std::int32_t x = 0; x < b.Width(); ++x) {
                    const Rect ink = b.Ink();
                    if (x >= ink.Left && x < ink.Right && y >= ink.Top && y < ink.Bottom) continue;
                    ASSERT_TRUE(plat::IsBlack(b.At(x, y))) << "trial " << trial << " step " << step << " at " << x << "," << y;
                }
            }
        }
    }
}

// A sprite moved as the engine moves it (the part it left cleared, then copied to its new
// place) leaves the ink exactly where the sprite is, and clearing it leaves none.
TEST(Bitmap, InkFollowsAMovingSpriteAndClearingTakesItAway) {
    const Bitmap sprite = testutil::NumberedBitmap(6, 3);
    Bitmap strip(30, 5);
    EXPECT_TRUE(strip.Ink().Empty());
    strip.CopyFrom(-4, 1, sprite);
    EXPECT_EQ(strip.Ink(), (Rect{0, 1, 2, 4}));
    Rect drawn = strip.Ink();
    for (std::int32_t x = -1; x <= 30; x += 3) {
        const Rect cover = plat::Intersect(Rect{x, 1, x + 6, 4}, Rect{0, 0, 30, 5});
        // The columns it leaves, as the engine clears them.
        if (drawn.Left < cover.Left) strip.FillRect(Rect{drawn.Left, drawn.Top, std::min(cover.Left, drawn.Right), drawn.Bottom}, plat::kBlack);
        strip.CopyFrom(x, 1, sprite);
        EXPECT_EQ(strip.Ink(), cover) << "at " << x;
        drawn = cover;
    }
    strip.CopyFrom(10, 1, sprite);
    strip.FillRect(Rect{0, 0, 30, 5}, plat::kBlack);
    EXPECT_TRUE(strip.Ink().Empty());
}

}  // namespace
