// The columns a Linux half sends of a strip: against a pixel-by-pixel reading, on pictures
// whose content sits at every offset from the sixteen-pixel blocks the scan reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "platform/Bitmap.h"
#include "platform/ContentColumns.h"
#include "base/Errors.h"

namespace {

using plat::Bitmap;
using plat::ColumnSpan;
using plat::ContentColumns;
using plat::Pixel;

ColumnSpan Reference(const Bitmap& picture, std::int32_t width, std::int32_t height) {
    ColumnSpan span{width, 0};
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            if ((picture.At(x, y) & 0xFFFFFF) == 0) continue;
            span.Left = std::min(span.Left, x);
            span.Right = std::max(span.Right, x + 1);
        }
    }
    return span.Empty() ? ColumnSpan{} : span;
}

TEST(ContentColumns, FindsEveryPlacingOfContentAsAPixelByPixelReadingDoes) {
    std::mt19937 random(20261216);
    for (const std::int32_t width : {1, 15, 16, 17, 33, 64, 100}) {
        for (std::int32_t trial = 0; trial < 200; ++trial) {
            const std::int32_t height = 1 + static_cast<std::int32_t>(random() % 5);
            Bitmap picture(width + 3, height);  // wider than the part asked for
            picture.FillRect({0, 0, width + 3, height}, plat::kBlack);
            // Content beyond the part asked for must not count.
            picture.Pixels()[static_cast<std::size_t>(width)] = plat::kWhite;
            const std::int32_t dots = static_cast<std::int32_t>(random() % 4);
            for (std::int32_t d = 0; d < dots; ++d) {
                const auto x = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(width));
                const auto y = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(height));
                // One colour channel is enough; alpha alone is black.
                const Pixel colours[] = {0x000001, 0x000100, 0x010000, 0xFF000000};
                picture.Row(y)[x] = colours[random() % 4];
            }
            SCOPED_TRACE(testing::Message() << "width " << width << " trial " << trial);
            EXPECT_EQ(ContentColumns(picture, width, height), Reference(picture, width, height));
        }
    }
}

TEST(ContentColumns, AnEmptyPartIsEmptyAndAPartBeyondThePictureIsRefused) {
    const Bitmap picture(8, 2);
    EXPECT_TRUE(ContentColumns(picture, 0, 2).Empty());
    EXPECT_TRUE(ContentColumns(picture, 8, 0).Empty());
    EXPECT_THROW((void)ContentColumns(picture, 9, 2), plat::ERangeError);
    EXPECT_THROW((void)ContentColumns(picture, 8, 3), plat::ERangeError);
    EXPECT_THROW((void)ContentColumns(picture, -1, 2), plat::ERangeError);
}

}  // namespace
