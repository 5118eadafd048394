#include "platform/HeldColumns.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "base/Checked.h"

namespace plat {

namespace {

// Whether columns [span) of the picture's rows [0, held.Height) are columns [from, ...) of
// what is held.
bool Holds(const HeldColumns& held, const Bitmap& picture, const ColumnSpan& span, std::int32_t from) {
    const std::int32_t width = span.Right - span.Left;
    const auto k = static_cast<std::size_t>(held.Scale);
    // Every k-th row and column of the buffer is a picture pixel.
    const std::size_t stride = checked::Mul(static_cast<std::size_t>(held.Width), k);
    const Pixel* start = held.Data + checked::Mul(static_cast<std::size_t>(from), k);
    const Pixel padding = held.Padding;
    for (std::int32_t y = 0; y < held.Height; ++y) {
        const Pixel* in = picture.Row(y) + span.Left;
        const Pixel* out = start + checked::Mul(stride, checked::Mul(static_cast<std::size_t>(y), k));
        // The differences of a whole row at once: a loop without an early exit is vectorised.
        Pixel differ = 0;
        if (k == 1) {
            for (std::int32_t x = 0; x < width; ++x) differ |= (in[x] | padding) ^ out[x];
        } else {
            for (std::int32_t x = 0; x < width; ++x) differ |= (in[x] | padding) ^ out[static_cast<std::size_t>(x) * k];
        }
        if (differ != 0) return false;
    }
    return true;
}

}  // namespace

std::optional<std::int32_t> FindHeldColumns(const HeldColumns& held, const Bitmap& picture, const ColumnSpan& span,
                                             std::int32_t height, std::int32_t k) {
    const std::int32_t width = span.Right - span.Left;
    if (held.Data == nullptr || height != held.Height || k != held.Scale || span.Empty() || width > held.Width)
        return std::nullopt;
    if (span.Left < 0 || span.Right > picture.Width() || height > picture.Height()) throw ERangeError();
    const std::int32_t places[] = {held.ShownLeft, 0, held.Width - width};
    for (std::size_t i = 0; i < std::size(places); ++i) {
        const std::int32_t from = places[i];
        if (from < 0 || from + width > held.Width || std::find(places, places + i, from) != places + i) continue;
        if (Holds(held, picture, span, from)) return from;
    }
    return std::nullopt;
}

}  // namespace plat
