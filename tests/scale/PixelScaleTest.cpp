// The high-DPI drawing rules: the factor for a DPI, and the nearest-neighbour copy that shows
// every picture pixel as a k×k block.
#include <gtest/gtest.h>

#include <vector>

#include "../common/NumberedBitmap.h"
#include "platform/Errors.h"
#include "platform/PixelScale.h"

namespace {

using plat::Bitmap;
using plat::Pixel;
using plat::Rect;

TEST(PixelScale, IsTheIntegerNearestTheScaleAndAtLeastOne) {
    const struct {
        std::int32_t Dpi;
        std::int32_t K;
    } cases[] = {{-96, 1}, {0, 1},   {72, 1},  {96, 1},  {120, 1}, {143, 1},
                 {144, 2}, {168, 2}, {192, 2}, {239, 2}, {240, 3}, {288, 3}};
    for (const auto& c : cases) EXPECT_EQ(plat::PixelScaleForDpi(c.Dpi), c.K) << c.Dpi << " dpi";
}

TEST(PixelScale, EveryPixelBecomesABlockAlsoInPartsThatCutBlocks) {
    const Bitmap src = testutil::NumberedBitmap(5, 3);
    // Padding: bits every pixel written gets, whatever the picture's pixel.
    const struct {
        std::int32_t K;
        Rect Area;
        Pixel Padding;
    } cases[] = {{1, {0, 0, 5, 3}, 0},  {2, {0, 0, 10, 6}, 0}, {3, {0, 0, 15, 9}, 0},          {2, {1, 1, 9, 6}, 0},
                 {3, {4, 2, 5, 8}, 0},  {3, {14, 8, 15, 9}, 0}, {1, {1, 0, 4, 3}, 0xFF000000}, {2, {1, 1, 9, 6}, 0xFF000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "k " << c.K << ", area from " << c.Area.Left << "," << c.Area.Top
                                        << ", padding " << c.Padding);
        const auto w = static_cast<std::size_t>(c.Area.Right - c.Area.Left);
        const std::size_t stride = w + 3;  // rows of the target apart by more than the area
        std::vector<Pixel> out(stride * static_cast<std::size_t>(c.Area.Bottom - c.Area.Top), 0xDEAD);
        plat::ScaleInto(src, c.K, c.Area, out.data(), stride, c.Padding);
        for (std::int32_t y = c.Area.Top; y < c.Area.Bottom; ++y) {
            for (std::int32_t x = c.Area.Left; x < c.Area.Right; ++x) {
                const Pixel got = out[static_cast<std::size_t>(y - c.Area.Top) * stride +
                                      static_cast<std::size_t>(x - c.Area.Left)];
                ASSERT_EQ(got, src.At(x / c.K, y / c.K) | c.Padding) << "at " << x << "," << y;
            }
            for (std::size_t pad = w; pad < stride; ++pad)
                ASSERT_EQ(out[static_cast<std::size_t>(y - c.Area.Top) * stride + pad], 0xDEADu);
        }
    }
}

TEST(PixelScale, AnAreaOutsideTheScaledPictureIsRefused) {
    const Bitmap src = testutil::NumberedBitmap(4, 2);
    std::vector<Pixel> out(64);
    EXPECT_THROW(plat::ScaleInto(src, 2, Rect{0, 0, 9, 4}, out.data(), 9), plat::ERangeError);
    EXPECT_THROW(plat::ScaleInto(src, 2, Rect{-1, 0, 4, 4}, out.data(), 5), plat::ERangeError);
    EXPECT_THROW(plat::ScaleInto(src, 0, Rect{0, 0, 1, 1}, out.data(), 1), plat::ERangeError);
    plat::ScaleInto(src, 2, Rect{3, 3, 3, 4}, out.data(), 1);  // empty: nothing to do
}

}  // namespace
