#pragma once
// What a Wayland strip's last buffer holds, and whether a new picture of the strip is some of
// it: a train that only moved, or that is going off an edge, then needs no new buffer, only a
// new place or a crop of the one the compositor has. Portable, so that it is tested natively.
#include <cstdint>
#include <optional>

#include "platform/Bitmap.h"
#include "platform/ContentColumns.h"

namespace plat {

struct HeldColumns {
    // Width × Height picture pixels, each as Scale × Scale buffer pixels, rows top-down and
    // Width × Scale pixels apart; null when no buffer is held.
    const Pixel* Data = nullptr;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t Scale = 0;
    // The columns of it on screen.
    std::int32_t ShownLeft = 0;
    std::int32_t ShownWidth = 0;
    // Bits set in every pixel of the buffer that the picture's pixels may lack (ScaleInto's).
    Pixel Padding = 0;
};

// Where in `held` columns [span) of the picture's rows [0, height) are, drawn at scale k: where
// it shows now (a train that moved) or at either end (a train going off that side).
[[nodiscard]] std::optional<std::int32_t> FindHeldColumns(const HeldColumns& held, const Bitmap& picture,
                                                          const ColumnSpan& span, std::int32_t height, std::int32_t k);

}  // namespace plat
