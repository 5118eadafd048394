// Copies between bitmaps whose rectangles lie near the ends of the coordinate range, as a
// sprite far off screen has them.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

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

}  // namespace
