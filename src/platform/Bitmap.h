#pragma once
// A bitmap is a 32-bit pixel buffer that we own. Fill and copy are our own code over the
// buffer in every build, so the pixels a native test checks are the pixels Windows shows.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace plat {

// 0x00RRGGBB: the byte order of a 32-bit top-down DIB (blue, green, red, unused).
using Pixel = std::uint32_t;

constexpr Pixel kBlack = 0x000000;
constexpr Pixel kWhite = 0xFFFFFF;

// Black whatever the unused top byte holds.
constexpr bool IsBlack(Pixel p) {
    return (p & 0xFFFFFF) == 0;
}

constexpr Pixel Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return (Pixel{r} << 16) | (Pixel{g} << 8) | Pixel{b};
}

struct Rect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;

    [[nodiscard]] bool Empty() const { return Right <= Left || Bottom <= Top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

[[nodiscard]] Rect Intersect(const Rect& a, const Rect& b);
// The smallest rectangle holding both; an empty one adds nothing.
[[nodiscard]] Rect Union(const Rect& a, const Rect& b);

enum class BrushStyle { Solid, Clear };

struct Brush {
    BrushStyle Style = BrushStyle::Solid;
    Pixel Color = kWhite;
};

class Bitmap {
public:
    Bitmap() = default;
    Bitmap(std::int32_t width, std::int32_t height) { SetSize(width, height); }

    [[nodiscard]] std::int32_t Width() const { return width_; }
    [[nodiscard]] std::int32_t Height() const { return height_; }
    [[nodiscard]] bool Empty() const { return width_ == 0 || height_ == 0; }

    // Resizing keeps the overlapping top-left part and fills new area with black.
    // Negative sizes raise ERangeError; sizes whose byte count overflows raise EIntOverflow.
    void SetSize(std::int32_t width, std::int32_t height);
    // A new size with every pixel black, in the memory the bitmap has when that is enough: a
    // sprite loaded over another one takes no new memory, which would be new pages to fault in.
    void Reset(std::int32_t width, std::int32_t height);
    void SetWidth(std::int32_t width) { SetSize(width, height_); }
    void SetHeight(std::int32_t height) { SetSize(width_, height); }

    // Rows are top-down; the index is checked. Writable rows and pixels count as ink.
    [[nodiscard]] Pixel* Row(std::int32_t y);
    [[nodiscard]] const Pixel* Row(std::int32_t y) const;
    [[nodiscard]] Pixel At(std::int32_t x, std::int32_t y) const;
    [[nodiscard]] std::span<Pixel> Pixels();
    [[nodiscard]] std::span<const Pixel> Pixels() const { return pixels_; }

    // Every pixel outside this rectangle is black (inside it some may be too): what the
    // drawing calls put down, less what black fills took away. A strip the width of the screen
    // with one train on it then needs only the train's part read.
    [[nodiscard]] const Rect& Ink() const { return ink_; }

    // The drawing surface: a brush, a fill and a plain SRCCOPY-style copy, both clipped.
    Brush brush;
    void FillRect(const Rect& r);
    void FillRect(const Rect& r, Pixel color);
    void CopyFrom(std::int32_t x, std::int32_t y, const Bitmap& src);
    // Copies src's rectangle srcRect to (x, y); the part outside either bitmap is clipped.
    void CopyRect(std::int32_t x, std::int32_t y, const Bitmap& src, const Rect& srcRect);

    // Replaces the image with a bitmap resource of the executable's own module, looked up
    // without regard to case. Raises plat::Exception, and keeps the image, when there is no
    // such resource or its data is not a bitmap we can read.
    void LoadFromResourceName(std::string_view name);

    void Swap(Bitmap& other) noexcept;

private:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::vector<Pixel> pixels_;
    Rect ink_;

    // A row for the drawing calls, which keep ink_ themselves.
    Pixel* DrawingRow(std::int32_t y);
};

} // namespace plat
