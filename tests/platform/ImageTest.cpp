// An image control's bounds: bounds whose far edge does not fit are refused and change nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "base/Errors.h"
#include "platform/Form.h"
#include "platform/Image.h"

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(Image, RefusedBoundsLeaveTheOldOnes) {
    struct Case {
        std::int32_t Left, Top, Width, Height;
    };
    // The first three push a far edge past the 32-bit maximum, as kMax - 5 + 10 does by 5. The
    // last two have edges that fit and are refused for their negative size alone.
    const Case refused[] = {
        {kMax - 5, 0, 10, 10}, {0, kMax, 10, 1}, {kMax, kMax, kMax, kMax}, {0, 0, -1, 10}, {kMin, 0, 10, -5},
    };
    plat::Form form;
    plat::Image image(&form);
    image.SetBounds(3, 4, 50, 20);
    for (const Case& c : refused) {
        SCOPED_TRACE(testing::Message() << c.Left << "," << c.Top << " " << c.Width << "x" << c.Height);
        EXPECT_THROW(image.SetBounds(c.Left, c.Top, c.Width, c.Height), plat::Exception);
        // One image goes through the whole loop, so bounds half written before the throw would
        // show here.
        EXPECT_EQ(image.BoundsRect(), (plat::Rect{3, 4, 53, 24}));
        EXPECT_EQ(image.Width(), 50);
        EXPECT_EQ(image.Height(), 20);
    }
    // The limit itself is accepted: the right edge lands exactly on kMax, and a height of 0 puts
    // the bottom on the top.
    image.SetBounds(kMax - 10, kMin, 10, 0);
    EXPECT_EQ(image.BoundsRect(), (plat::Rect{kMax - 10, kMin, kMax, kMin}));
}

}  // namespace
