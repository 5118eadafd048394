#pragma once
// Integer pixel scaling for high-DPI screens: a window drawn at k physical pixels per pixel of
// its pictures shows every picture pixel as a k×k block of one colour, crisp at any scale.
#include <cstddef>
#include <cstdint>

#include "platform/Bitmap.h"

namespace plat {

// The integer closest to dpi / 96, at least 1: 120 dpi (125 %) stays 1, 144..239 give 2,
// 240 (250 %) gives 3.
[[nodiscard]] std::int32_t PixelScaleForDpi(std::int32_t dpi);

// Writes the part `area` of `src` scaled by k (nearest neighbour) into `dst`: area is in
// scaled coordinates, within (0, 0, src width × k, src height × k); dst holds its rows
// top-down, `dstStride` pixels apart. Every pixel written has the bits of `padding` set: the
// byte our pixels leave unused, which a reader of the copy may want set.
void ScaleInto(const Bitmap& src, std::int32_t k, const Rect& area, Pixel* dst, std::size_t dstStride,
               Pixel padding = 0);

}  // namespace plat
