#pragma once
// A picture whose every pixel differs from its neighbours: its value names its position.
#include <cstdint>

#include "platform/Bitmap.h"

namespace testutil {

inline plat::Bitmap NumberedBitmap(std::int32_t w, std::int32_t h) {
    plat::Bitmap b(w, h);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            b.Row(y)[x] = static_cast<plat::Pixel>(0x10000 * (y + 1) + x + 1);
    return b;
}

}  // namespace testutil
