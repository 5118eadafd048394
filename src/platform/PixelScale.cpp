/*
 * Turns a DPI into a whole block size and enlarges part of a bitmap by such a factor. At k = 1
 * rows are copied straight across; above that, each source row is expanded once and the result
 * reused for the rest of its block.
 */
#include "platform/PixelScale.h"

#include <algorithm>
#include <cstring>

#include "base/Checked.h"

namespace plat {

std::int32_t PixelScaleForDpi(std::int32_t dpi) {
    // 64 bits: a nonsense DPI near the int32 limit must not overflow the rounding.
    const std::int64_t k = (std::int64_t{dpi} + 48) / 96;
    // Adding 48 rounds to nearest: 143 gives 191 / 96 = 1, 144 gives 192 / 96 = 2. Zero or
    // negative input ends at 1.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(k, 1, 64));
}

void ScaleInto(const Bitmap& src, std::int32_t k, const Rect& area, Pixel* dst, std::size_t dstStride,
               Pixel padding) {
    if (k < 1) throw ERangeError();
    const Rect whole{0, 0, checked::Mul(src.Width(), k), checked::Mul(src.Height(), k)};
    if (area.Empty()) return;
    if (Intersect(area, whole) != area) throw ERangeError();
    const auto width = static_cast<std::size_t>(area.Right - area.Left);
    if (k == 1) {
        for (std::int32_t y = area.Top; y < area.Bottom; ++y) {
            Pixel* out = dst + static_cast<std::size_t>(y - area.Top) * dstStride;
            const Pixel* in = src.Row(y) + area.Left;
            if (padding == 0) {
                std::memcpy(out, in, width * sizeof(Pixel));
            } else {
                for (std::size_t x = 0; x < width; ++x) out[x] = in[x] | padding;
            }
        }
        return;
    }
    const Pixel* previous = nullptr;
    // No source row is -1, so the first row is expanded before previous is read.
    std::int32_t previousRow = -1;
    for (std::int32_t y = area.Top; y < area.Bottom; ++y) {
        Pixel* out = dst + static_cast<std::size_t>(y - area.Top) * dstStride;
        const std::int32_t sy = y / k;
        if (sy == previousRow) {
            // The k rows of a block are the same: copy the one made first.
            std::memcpy(out, previous, width * sizeof(Pixel));
            continue;
        }
        const Pixel* in = src.Row(sy);
        std::int32_t x = area.Left;
        while (x < area.Right) {
            const std::int32_t sx = x / k;
            // The area may cut blocks at either side: with k = 3 and columns 4 to 8, the runs are
            // 4..6 and 6..8. The product cannot overflow, being at most whole.Right.
            const std::int32_t runEnd = std::min(area.Right, (sx + 1) * k);
            std::fill(out + (x - area.Left), out + (runEnd - area.Left), in[sx] | padding);
            x = runEnd;
        }
        previous = out;
        previousRow = sy;
    }
}

}  // namespace plat
