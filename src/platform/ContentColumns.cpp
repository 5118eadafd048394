#include "platform/ContentColumns.h"

#include <algorithm>
#include <cstring>

#include "base/Errors.h"

namespace plat {

namespace {

constexpr Pixel kColourBits = 0xFFFFFF;

// Sixteen pixels are tested at once as four 128-bit words, written out as vectors: the
// compiler unrolls a plain loop of sixteen ORs into scalar code before it would vectorise it.
using Quad = Pixel __attribute__((vector_size(16)));
constexpr std::int32_t kQuadPixels = static_cast<std::int32_t>(sizeof(Quad) / sizeof(Pixel));
constexpr std::int32_t kScanBlock = 4 * kQuadPixels;

// Whether any of the sixteen pixels from p on is not black. No vector crosses a call: a
// 32-bit build without SSE has no register to pass one in.
bool BlockHasContent(const Pixel* p) {
    Quad quads[kScanBlock / kQuadPixels];
    std::memcpy(quads, p, sizeof quads);  // rows need not be 16-byte aligned
    const Quad any = (quads[0] | quads[1] | quads[2] | quads[3]) & kColourBits;
    std::uint64_t halves[2];
    std::memcpy(halves, &any, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// The first pixel in [from, to) that is not black, or to.
std::int32_t FirstContent(const Pixel* row, std::int32_t from, std::int32_t to) {
    std::int32_t x = from;
    while (x + kScanBlock <= to && !BlockHasContent(row + x)) x += kScanBlock;
    while (x < to && IsBlack(row[x])) ++x;
    return x;
}

// One past the last pixel in [from, to) that is not black, or from.
std::int32_t EndOfContent(const Pixel* row, std::int32_t from, std::int32_t to) {
    std::int32_t x = to;
    while (x - kScanBlock >= from && !BlockHasContent(row + x - kScanBlock)) x -= kScanBlock;
    while (x > from && IsBlack(row[x - 1])) --x;
    return x;
}

}  // namespace

// Only the picture's ink is read, and each row of it only outside the span found so far: a
// train costs a few pixels a row, a strip with none nothing.
ColumnSpan ContentColumns(const Bitmap& picture, std::int32_t width, std::int32_t height) {
    // The blocks read rows unchecked: the part asked for must lie in the picture.
    if (width < 0 || height < 0 || width > picture.Width() || height > picture.Height()) throw ERangeError();
    const Rect ink = Intersect(picture.Ink(), Rect{0, 0, width, height});
    std::int32_t left = ink.Right;
    std::int32_t right = ink.Left;
    for (std::int32_t y = ink.Top; y < ink.Bottom; ++y) {
        const Pixel* row = picture.Row(y);
        left = FirstContent(row, ink.Left, left);
        // A row black beyond the span so far leaves its right edge where it is.
        const std::int32_t from = std::max(right, left);
        const std::int32_t end = EndOfContent(row, from, ink.Right);
        if (end > from) right = end;
    }
    return left < right ? ColumnSpan{left, right} : ColumnSpan{};
}

}  // namespace plat
