/*
 * Keeps a top-down pixel buffer together with a rectangle, the ink, outside which the pixels are
 * black. Fills and copies clip first, write through DrawingRow and then correct the ink
 * themselves; the writable Row and Pixels cannot see what the caller will write, so they count all
 * they hand out as ink at once. Resizing, resetting and swapping change size, pixels and ink
 * together, because the row arithmetic and the readers of the ink rely on the three agreeing.
 */
#include "platform/Bitmap.h"

#include "base/Checked.h"
#include "platform/DibDecoder.h"
#include "platform/Resources.h"

#include <algorithm>
#include <cstring>

namespace plat {

Rect Intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
           std::min(a.Bottom, b.Bottom)};
    // Sides that miss each other cross over: columns 0 to 10 and 20 to 30 give Left 20, Right 10.
    // Returning zeros makes empty results compare equal.
    if (r.Empty()) return Rect{};
    return r;
}

Rect Union(const Rect& a, const Rect& b) {
    // An empty rectangle must not reach the min and max below: Rect{} joined to 50..60 would
    // stretch the result back to 0.
    if (a.Empty()) return b.Empty() ? Rect{} : b;
    if (b.Empty()) return a;
    return Rect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                std::max(a.Bottom, b.Bottom)};
}

namespace {

// What is left of `ink` once `black` is black: less only where `black` takes a whole side.
Rect WithoutBlack(const Rect& ink, const Rect& black) {
    if (ink.Empty()) return Rect{};
    Rect r = ink;
    // Left or right can move only when black covers the full height. Ink over columns 0 to 100
    // with black over 0 to 30 leaves 30 to 100; black over 40 to 60 changes nothing, as ink
    // remains on both sides.
    if (black.Top <= r.Top && black.Bottom >= r.Bottom) {
        if (black.Left <= r.Left && black.Right > r.Left) r.Left = black.Right;
        if (black.Right >= r.Right && black.Left < r.Right) r.Right = black.Left;
    }
    if (black.Left <= r.Left && black.Right >= r.Right) {
        if (black.Top <= r.Top && black.Bottom > r.Top) r.Top = black.Bottom;
        if (black.Bottom >= r.Bottom && black.Top < r.Bottom) r.Bottom = black.Top;
    }
    return r.Empty() ? Rect{} : r;
}

}  // namespace

void Bitmap::SetSize(std::int32_t width, std::int32_t height) {
    if (width < 0 || height < 0) throw ERangeError();
    if (width == width_ && height == height_) return;
    // Multiplied in 64 bits, since 65536 x 65536 is already 2^32. Nothing has changed yet if this
    // or the allocation throws.
    const auto count = checked::Narrow<std::size_t>(checked::Mul<std::int64_t>(width, height));
    std::vector<Pixel> next(count, kBlack);
    const std::int32_t keepW = std::min(width, width_);
    // A bitmap 0 wide has no memory to copy from or to, not even 0 bytes' worth.
    const std::int32_t keepH = keepW > 0 ? std::min(height, height_) : 0;
    // Row by row, because the stride changes: going from width 4 to 6, row 1 moves from index 4 to
    // index 6.
    for (std::int32_t y = 0; y < keepH; ++y) {
        std::memcpy(next.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                    pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_),
                    static_cast<std::size_t>(keepW) * sizeof(Pixel));
    }
    pixels_.swap(next);
    width_ = width;
    height_ = height;
    ink_ = Intersect(ink_, Rect{0, 0, width_, height_});
}

// No early return for an unchanged size, unlike SetSize: the old pixels must still turn black.
void Bitmap::Reset(std::int32_t width, std::int32_t height) {
    if (width < 0 || height < 0) throw ERangeError();
    const auto count = checked::Narrow<std::size_t>(checked::Mul<std::int64_t>(width, height));
    pixels_.assign(count, kBlack);
    width_ = width;
    height_ = height;
    ink_ = Rect{};
}

Pixel* Bitmap::Row(std::int32_t y) {
    Pixel* row = DrawingRow(y);
    // The ink grows now, not when the caller writes, so a pointer kept past a later black fill
    // could write outside it. A non-const bitmap picks this overload even for reading.
    ink_ = Union(ink_, Rect{0, y, width_, y + 1});
    return row;
}

Pixel* Bitmap::DrawingRow(std::int32_t y) {
    // Only y is checked; callers add their own column offset and must have clipped it.
    return pixels_.data() + checked::Index(y, static_cast<std::size_t>(height_)) * static_cast<std::size_t>(width_);
}

std::span<Pixel> Bitmap::Pixels() {
    ink_ = Rect{0, 0, width_, height_};
    // A 0 x 5 bitmap would leave {0, 0, 0, 5}, which is empty but not equal to Rect{}.
    if (ink_.Empty()) ink_ = Rect{};
    return pixels_;
}

const Pixel* Bitmap::Row(std::int32_t y) const {
    return pixels_.data() + checked::Index(y, static_cast<std::size_t>(height_)) * static_cast<std::size_t>(width_);
}

Pixel Bitmap::At(std::int32_t x, std::int32_t y) const {
    return Row(y)[checked::Index(x, static_cast<std::size_t>(width_))];
}

void Bitmap::FillRect(const Rect& r) {
    if (brush.Style == BrushStyle::Clear) return;
    FillRect(r, brush.Color);
}

void Bitmap::FillRect(const Rect& r, Pixel color) {
    const Rect c = Intersect(r, Rect{0, 0, width_, height_});
    if (c.Empty()) return;
    const auto w = static_cast<std::size_t>(c.Right - c.Left);
    for (std::int32_t y = c.Top; y < c.Bottom; ++y) {
        Pixel* row = DrawingRow(y) + c.Left;
        // memset repeats one byte, so it serves only for zero. A black with its top byte set takes
        // the other branch and is stored as given, yet still counts as black for the ink.
        if (color == 0) {
            std::memset(row, 0, w * sizeof(Pixel));
        } else {
            std::fill_n(row, w, color);
        }
    }
    ink_ = IsBlack(color) ? WithoutBlack(ink_, c) : Union(ink_, c);
}

void Bitmap::CopyFrom(std::int32_t x, std::int32_t y, const Bitmap& src) {
    CopyRect(x, y, src, Rect{0, 0, src.width_, src.height_});
}

void Bitmap::CopyRect(std::int32_t x, std::int32_t y, const Bitmap& src, const Rect& srcRect) {
    // Work in 64 bits: a sprite far off screen has coordinates near the int32 limits.
    const Rect s = Intersect(srcRect, Rect{0, 0, src.width_, src.height_});
    if (s.Empty()) return;
    // What clipping cuts from the source's left shifts the target by as much: srcRect.Left -5 is
    // clipped to 0 and dx0 becomes x + 5.
    const std::int64_t dx0 = std::int64_t{x} + (std::int64_t{s.Left} - srcRect.Left);
    const std::int64_t dy0 = std::int64_t{y} + (std::int64_t{s.Top} - srcRect.Top);
    const std::int64_t left = std::max<std::int64_t>(dx0, 0);
    const std::int64_t top = std::max<std::int64_t>(dy0, 0);
    const std::int64_t right = std::min<std::int64_t>(dx0 + (s.Right - s.Left), width_);
    const std::int64_t bottom = std::min<std::int64_t>(dy0 + (s.Bottom - s.Top), height_);
    if (right <= left || bottom <= top) return;
    const auto w = static_cast<std::size_t>(right - left);
    for (std::int64_t dy = top; dy < bottom; ++dy) {
        const auto sy = static_cast<std::int32_t>(s.Top + (dy - dy0));
        // Columns cut off at the target's left are skipped in the source too: with s.Left 0 and
        // dx0 -10, left is 0 and reading starts at column 10.
        const auto sx = static_cast<std::int32_t>(s.Left + (left - dx0));
        std::memcpy(DrawingRow(static_cast<std::int32_t>(dy)) + left, src.Row(sy) + sx, w * sizeof(Pixel));
    }
    // The whole copied area counts as ink, even where src was black, so a copy never shrinks it.
    ink_ = Union(ink_, Rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                            static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom)});
}

void Bitmap::LoadFromResourceName(std::string_view name) {
    const auto bytes = FindModuleResource(name, kResourceTypeBitmap);
    if (!bytes) throw Exception("Resource " + std::string(name) + " not found");
    DecodeDib(*bytes, *this);
}

// The brush stays with its own bitmap; row pointers taken earlier follow the pixels to the other
// one.
void Bitmap::Swap(Bitmap& other) noexcept {
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    pixels_.swap(other.pixels_);
    std::swap(ink_, other.ink_);
}

} // namespace plat
