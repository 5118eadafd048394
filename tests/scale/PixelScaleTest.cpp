// The high-DPI drawing rules: the factor for a DPI, and the nearest-neighbour copy that shows
// every picture pixel as a k×k block.
#include <gtest/gtest.h>

#include <vector>

#include "../common/NumberedBitmap.h"
#include "base/Errors.h"
#include "platform/OutputScale.h"
#include "platform/PixelScale.h"

namespace {

using plat::Bitmap;
using plat::Pixel;
using plat::Rect;

// The scale is the dpi over 96, and a half rounds up: 143 / 96 is 1.49 and gives 1, 144 / 96 is
// 1.5 and gives 2, 240 / 96 is 2.5 and gives 3. Zero and negative dpi still give 1, so the factor
// can be used as a divisor.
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
        // In target pixels of the scaled picture, right and bottom exclusive: 5×3 at k 3 spans 0,0
        // to 15,9. An edge may fall inside a block.
        Rect Area;
        Pixel Padding;
    } cases[] = {{1, {0, 0, 5, 3}, 0},  {2, {0, 0, 10, 6}, 0}, {3, {0, 0, 15, 9}, 0},          {2, {1, 1, 9, 6}, 0},
                 {3, {4, 2, 5, 8}, 0},  {3, {14, 8, 15, 9}, 0}, {1, {1, 0, 4, 3}, 0xFF000000}, {2, {1, 1, 9, 6}, 0xFF000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "k " << c.K << ", area from " << c.Area.Left << "," << c.Area.Top
                                        << ", padding " << c.Padding);
        const auto w = static_cast<std::size_t>(c.Area.Right - c.Area.Left);
        const std::size_t stride = w + 3;  // rows of the target apart by more than the area
        // The filler makes cells that ScaleInto must not touch recognisable. The buffer holds the
        // area alone, so the area's top left corner belongs at out[0], not at its place in the
        // scaled picture.
        std::vector<Pixel> out(stride * static_cast<std::size_t>(c.Area.Bottom - c.Area.Top), 0xDEAD);
        plat::ScaleInto(src, c.K, c.Area, out.data(), stride, c.Padding);
        for (std::int32_t y = c.Area.Top; y < c.Area.Bottom; ++y) {
            for (std::int32_t x = c.Area.Left; x < c.Area.Right; ++x) {
                const Pixel got = out[static_cast<std::size_t>(y - c.Area.Top) * stride +
                                      static_cast<std::size_t>(x - c.Area.Left)];
                // Integer division finds the source pixel: at k 3, target 14,8 comes from 4,2, the
                // last pixel of the picture.
                ASSERT_EQ(got, src.At(x / c.K, y / c.K) | c.Padding) << "at " << x << "," << y;
            }
            // The three cells after each row, the last row included, must keep the filler.
            for (std::size_t pad = w; pad < stride; ++pad)
                ASSERT_EQ(out[static_cast<std::size_t>(y - c.Area.Top) * stride + pad], 0xDEADu);
        }
    }
}

TEST(PixelScale, AnAreaOutsideTheScaledPictureIsRefused) {
    const Bitmap src = testutil::NumberedBitmap(4, 2);
    // Larger than any call below needs (9 × 4 is 36), so a refusal comes from the area or the
    // factor.
    std::vector<Pixel> out(64);
    // The 4×2 picture at k 2 is 8×4, so a right edge of 9 is one column too far.
    EXPECT_THROW(plat::ScaleInto(src, 2, Rect{0, 0, 9, 4}, out.data(), 9), plat::ERangeError);
    EXPECT_THROW(plat::ScaleInto(src, 2, Rect{-1, 0, 4, 4}, out.data(), 5), plat::ERangeError);
    EXPECT_THROW(plat::ScaleInto(src, 0, Rect{0, 0, 1, 1}, out.data(), 1), plat::ERangeError);
    plat::ScaleInto(src, 2, Rect{3, 3, 3, 4}, out.data(), 1);  // empty: nothing to do
}

}  // namespace

namespace {

// An output's scale from what a compositor says of it, and the block size it gives.
TEST(OutputScale, TheCompositorsWordsGiveTheScaleAndItsBlocks) {
    const struct {
        const char* Name;
        // In order: integer scale, preferred scale in 120ths, mode width and height, rotated,
        // logical width and height. A 0 means that the value is not known.
        plat::OutputScaleFacts Facts;
        // In 120ths, so that 1.25, 1.5 and 1.75 are the whole numbers 150, 180 and 210.
        std::int32_t Scale120;
        std::int32_t K;
    } cases[] = {
        {"nothing but the integer scale", {2, 0, 0, 0, false, 0, 0}, 240, 2},
        {"the protocol's preferred 1.5 (KWin)", {2, 180, 2880, 1620, false, 1920, 1080}, 180, 2},
        {"the protocol's word over the mode's", {2, 150, 1920, 1080, false, 1280, 720}, 150, 1},
        {"mode against logical size 1.5 (sway 1.7)", {2, 0, 1920, 1080, false, 1280, 720}, 180, 2},
        {"1.25", {2, 0, 1920, 1080, false, 1536, 864}, 150, 1},
        {"1.75, its logical width rounded", {2, 0, 1920, 1080, false, 1097, 617}, 210, 2},
        {"an integer 2 by mode and logical size", {2, 0, 3840, 2160, false, 1920, 1080}, 240, 2},
        {"rotated: the mode's height is the logical width's", {2, 0, 1920, 1080, true, 720, 1280}, 180, 2},
        {"no logical size yet", {1, 0, 1920, 1080, false, 0, 0}, 120, 1},
        {"a scale below 1 counts as 1", {1, 60, 0, 0, false, 0, 0}, 120, 1},
    };
    for (const auto& c : cases) {
        // The preferred scale wins, then mode width against logical width, then the integer scale.
        // 1920 × 120 / 1097 is 210.03 and gives 210; when rotated, 1080 × 120 / 720 gives 180.
        const std::int32_t s = plat::Scale120Of(c.Facts);
        EXPECT_EQ(s, c.Scale120) << c.Name;
        EXPECT_EQ(plat::BlockScaleOf(s), c.K) << c.Name;
    }
    EXPECT_EQ(plat::PixelsOf(1280, 180), 1920);
    EXPECT_EQ(plat::PixelsOf(1536, 150), 1920);
    EXPECT_EQ(plat::PixelsOf(1097, 210), 1920);  // 1919.75, rounded
    EXPECT_FALSE(plat::IsFractional(240));
    EXPECT_TRUE(plat::IsFractional(150));
}

}  // namespace
