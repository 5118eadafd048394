#pragma once
// An indexed-colour picture and the palette slots every train sprite shares.
#include <cstdint>
#include <vector>

namespace art {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

constexpr Rgb Hex(std::uint32_t v) {
    return Rgb{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
               static_cast<std::uint8_t>(v)};
}

// Mixes c towards t by amount/256.
Rgb Mix(Rgb c, Rgb t, int amount);

// Fixed meaning of the first 32 palette entries. Livery colours come in three shades each:
// light (lit edges), mid (the surface) and dark (shadow lines).
enum Slot : std::uint8_t {
    Black = 0,
    Grey1,
    Grey2,
    Grey3,
    Grey4,
    Grey5,
    Grey6,  // dark to light: bogies, underframe, roof gear
    BodyL,
    BodyM,
    BodyD,
    AccentL,
    AccentM,
    AccentD,
    TrimL,
    TrimM,
    TrimD,
    FaceL,
    FaceM,
    FaceD,
    RoofL,
    RoofM,
    RoofD,
    GlassDark,
    GlassMid,
    GlassHi,
    HeadLight,
    HeadGlow,
    TailLight,
    TailDark,
    SignLit,
    SlotCount
};
static_assert(SlotCount <= 32);

class Canvas {
public:
    Canvas(int width, int height) : w_(width), h_(height), px_(static_cast<std::size_t>(width * height), 0) {}
    int Width() const { return w_; }
    int Height() const { return h_; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
    std::uint8_t At(int x, int y) const { return Inside(x, y) ? px_[Index(x, y)] : 0; }
    void Set(int x, int y, std::uint8_t c) {
        if (Inside(x, y)) px_[Index(x, y)] = c;
    }
    // Sets only pixels that already belong to the picture (non-zero).
    void Paint(int x, int y, std::uint8_t c) {
        if (At(x, y) != 0) Set(x, y, c);
    }
    void Fill(int x0, int y0, int x1, int y1, std::uint8_t c);  // inclusive corners
    void Line(int x0, int y0, int x1, int y1, std::uint8_t c);
    // Copies the non-zero pixels of src with its left edge at x, optionally mirrored.
    void Blit(const Canvas& src, int x, bool mirrored);

private:
    std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y * w_ + x); }
    int w_, h_;
    std::vector<std::uint8_t> px_;
};

}  // namespace art
