#include "platform/ContentColumns.h"

#include <algorithm>

namespace plat {

namespace {

bool IsBlack(Pixel p) {
    return (p & 0xFFFFFF) == 0;
}

// Pixels tested at once: a fixed count the compiler turns into vector code.
constexpr std::int32_t kScanBlock = 16;

// The first pixel in [from, to) that is not black, or to.
std::int32_t FirstContent(const Pixel* row, std::int32_t from, std::int32_t to) {
    std::int32_t x = from;
    for (; x + kScanBlock <= to; x += kScanBlock) {
        Pixel any = 0;
        for (std::int32_t k = 0; k < kScanBlock; ++k) any |= row[x + k];
        if (!IsBlack(any)) break;
    }
    while (x < to && IsBlack(row[x])) ++x;
    return x;
}

// One past the last pixel in [from, to) that is not black, or from.
std::int32_t EndOfContent(const Pixel* row, std::int32_t from, std::int32_t to) {
    std::int32_t x = to;
    for (; x - kScanBlock >= from; x -= kScanBlock) {
        Pixel any = 0;
        for (std::int32_t k = 1; k <= kScanBlock; ++k) any |= row[x - k];
        if (!IsBlack(any)) break;
    }
    while (x > from && IsBlack(row[x - 1])) --x;
    return x;
}

}  // namespace

// Each row is scanned only outside the span found so far, so a wide train costs little.
ColumnSpan ContentColumns(const Bitmap& picture, std::int32_t width, std::int32_t height) {
    std::int32_t left = width;
    std::int32_t right = 0;
    for (std::int32_t y = 0; y < height; ++y) {
        const Pixel* row = picture.Row(y);
        left = FirstContent(row, 0, left);
        // A row black beyond the span so far leaves its right edge where it is.
        const std::int32_t from = std::max(right, left);
        const std::int32_t end = EndOfContent(row, from, width);
        if (end > from) right = end;
    }
    return left < right ? ColumnSpan{left, right} : ColumnSpan{};
}

}  // namespace plat
