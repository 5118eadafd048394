#include "platform/OutputScale.h"

#include <algorithm>

#include "base/Checked.h"
#include "platform/PixelScale.h"

namespace plat {

std::int32_t Scale120Of(const OutputScaleFacts& f) {
    if (f.Preferred120 > 0) return std::max(f.Preferred120, kScaleOne);
    const std::int32_t integer = checked::Mul(std::max(f.Integer, 1), kScaleOne);
    const std::int32_t mode = f.Rotated ? f.ModeHeight : f.ModeWidth;
    if (mode <= 0 || f.LogicalWidth <= 0) return integer;
    // 64 bits: the product of two screen sizes' worth of 120ths stays far inside them.
    const std::int64_t derived = (std::int64_t{mode} * kScaleOne + f.LogicalWidth / 2) / f.LogicalWidth;
    // A mode that the logical size does not divide (a rounded logical size) is still the
    // integer scale when it is within a 120th of it.
    if (derived >= integer - 1 && derived <= integer + 1) return integer;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(derived, kScaleOne, 64 * kScaleOne));
}

std::int32_t BlockScaleOf(std::int32_t scale120) {
    // 96 dpi is a scale of 1, so a scale of s120 / 120 is s120 * 4 / 5 dpi.
    return PixelScaleForDpi(checked::Mul(std::max(scale120, kScaleOne), 4) / 5);
}

std::int32_t PixelsOf(std::int32_t logical, std::int32_t scale120) {
    const std::int64_t pixels = (std::int64_t{logical} * scale120 + kScaleOne / 2) / kScaleOne;
    return checked::Narrow<std::int32_t>(pixels);
}

}  // namespace plat
