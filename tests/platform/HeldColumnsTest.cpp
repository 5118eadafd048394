// A train crossing a strip as the engine draws it, shown as the Wayland half shows it: a new
// buffer only when the picture is not some of the one held, else a crop of that.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "../common/NumberedBitmap.h"
#include "platform/Bitmap.h"
#include "platform/ContentColumns.h"
#include "platform/HeldColumns.h"
#include "platform/PixelScale.h"

namespace {

using plat::Bitmap;
using plat::ColumnSpan;
using plat::HeldColumns;
using plat::Pixel;
using plat::Rect;

constexpr std::int32_t kStrip = 50;
constexpr std::int32_t kRows = 4;

// A sprite with black at its top and its ends, as the trains have.
Bitmap Sprite() {
    Bitmap sprite = testutil::NumberedBitmap(20, kRows);
    sprite.FillRect(Rect{0, 0, 20, 1}, plat::kBlack);
    sprite.FillRect(Rect{0, 0, 2, kRows}, plat::kBlack);
    sprite.FillRect(Rect{19, 0, 20, kRows}, plat::kBlack);
    return sprite;
}

// What a strip shows: the held buffer's columns [ShownLeft, ShownLeft + ShownWidth), as
// picture pixels (the top-left pixel of each k × k block, after checking the block is whole).
std::vector<Pixel> Shown(const HeldColumns& held) {
    std::vector<Pixel> shown;
    const auto k = static_cast<std::size_t>(held.Scale);
    const std::size_t stride = static_cast<std::size_t>(held.Width) * k;
    for (std::int32_t y = 0; y < held.Height; ++y) {
        for (std::int32_t x = held.ShownLeft; x < held.ShownLeft + held.ShownWidth; ++x) {
            const Pixel* block = held.Data + static_cast<std::size_t>(y) * k * stride + static_cast<std::size_t>(x) * k;
            for (std::size_t dy = 0; dy < k; ++dy)
                for (std::size_t dx = 0; dx < k; ++dx) EXPECT_EQ(block[dy * stride + dx], block[0]);
            shown.push_back(block[0]);
        }
    }
    return shown;
}

std::vector<Pixel> Columns(const Bitmap& picture, const ColumnSpan& span, Pixel padding) {
    std::vector<Pixel> columns;
    for (std::int32_t y = 0; y < picture.Height(); ++y)
        for (std::int32_t x = span.Left; x < span.Right; ++x) columns.push_back(picture.At(x, y) | padding);
    return columns;
}

TEST(HeldColumns, ATrainCrossingIsDrawnOnlyWhileItComesInAndAlwaysShowsWhatThePictureHolds) {
    const Bitmap sprite = Sprite();
    // Buffers written as the picture's pixels, or with their unused byte set.
    for (const auto& [k, padding] : {std::pair{1, Pixel{0}}, std::pair{2, Pixel{0}}, std::pair{1, Pixel{0xFF000000}},
                                     std::pair{2, Pixel{0xFF000000}}}) {
        for (const std::int32_t direction : {1, -1}) {
            SCOPED_TRACE(testing::Message() << "scale " << k << " padding " << padding << " direction " << direction);
            Bitmap strip(kStrip, kRows);
            std::vector<Pixel> buffer;
            HeldColumns held;
            bool wholeSeen = false;
            for (std::int32_t step = 0; step < 26; ++step) {
                const std::int32_t x = direction > 0 ? -22 + 3 * step : kStrip + 2 - 3 * step;
                strip.FillRect(Rect{0, 0, kStrip, kRows}, plat::kBlack);
                strip.CopyFrom(x, 0, sprite);
                const ColumnSpan span = plat::ContentColumns(strip, kStrip, kRows);
                if (span.Empty()) {
                    held = HeldColumns{};  // the strip hides
                    continue;
                }
                const std::int32_t width = span.Right - span.Left;
                const auto from = plat::FindHeldColumns(held, strip, span, kRows, k);
                if (from) {
                    held.ShownLeft = *from;
                    held.ShownWidth = width;
                } else {
                    EXPECT_FALSE(wholeSeen) << "drew at " << x << " a train already wholly seen";
                    buffer.assign(static_cast<std::size_t>(width * k * kRows * k), 0);
                    plat::ScaleInto(strip, k, Rect{span.Left * k, 0, span.Right * k, kRows * k}, buffer.data(),
                                    static_cast<std::size_t>(width * k), padding);
                    held = HeldColumns{buffer.data(), width, kRows, k, 0, width, padding};
                }
                wholeSeen = wholeSeen || (x >= 0 && x + 20 <= kStrip);
                ASSERT_EQ(Shown(held), Columns(strip, span, padding)) << "at " << x;
            }
            EXPECT_TRUE(wholeSeen);
        }
    }
}

TEST(HeldColumns, APictureThatIsNotSomeOfTheHeldBufferIsNotFound) {
    const Bitmap sprite = Sprite();
    Bitmap strip(kStrip, kRows);
    strip.CopyFrom(10, 0, sprite);
    const ColumnSpan span = plat::ContentColumns(strip, kStrip, kRows);
    const std::int32_t width = span.Right - span.Left;
    std::vector<Pixel> buffer(static_cast<std::size_t>(width * kRows));
    plat::ScaleInto(strip, 1, Rect{span.Left, 0, span.Right, kRows}, buffer.data(), static_cast<std::size_t>(width));
    const HeldColumns held{buffer.data(), width, kRows, 1, 0, width};
    ASSERT_EQ(plat::FindHeldColumns(held, strip, span, kRows, 1), 0);

    EXPECT_FALSE(plat::FindHeldColumns(HeldColumns{}, strip, span, kRows, 1)) << "nothing held";
    EXPECT_FALSE(plat::FindHeldColumns(held, strip, span, kRows, 2)) << "another scale";
    EXPECT_FALSE(plat::FindHeldColumns(held, strip, span, kRows - 1, 1)) << "another height";
    // Columns from the middle of the held ones: neither where it shows nor at an end.
    EXPECT_FALSE(plat::FindHeldColumns(held, strip, ColumnSpan{span.Left + 2, span.Right - 2}, kRows, 1));
    // A buffer with the unused byte set holds the same picture only when it says so.
    std::vector<Pixel> padded(buffer.size());
    plat::ScaleInto(strip, 1, Rect{span.Left, 0, span.Right, kRows}, padded.data(), static_cast<std::size_t>(width),
                    0xFF000000);
    EXPECT_FALSE(plat::FindHeldColumns(HeldColumns{padded.data(), width, kRows, 1, 0, width}, strip, span, kRows, 1));
    EXPECT_EQ(plat::FindHeldColumns(HeldColumns{padded.data(), width, kRows, 1, 0, width, 0xFF000000}, strip, span,
                                    kRows, 1),
              0);
    strip.Row(kRows - 1)[span.Left + width / 2] ^= 0x10;  // the train itself changed
    EXPECT_FALSE(plat::FindHeldColumns(held, strip, span, kRows, 1));
}

}  // namespace
