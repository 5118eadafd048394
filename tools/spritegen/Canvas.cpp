/*
 * Colour mixing and the drawing operations of Canvas. Drawing goes through Set, which drops points
 * outside the picture, so shapes may run over its edges.
 */
#include "Canvas.h"

#include <cstdlib>
#include <utility>

namespace art {

Rgb Mix(Rgb c, Rgb t, int amount) {
    auto mix = [amount](int a, int b) {
        // Adding 128 before the division rounds a rise to the nearest step: 100 towards 200 by 128
        // gives 100 + 12928 / 256 = 150.
        return static_cast<std::uint8_t>(a + ((b - a) * amount + 128) / 256);
    };
    return Rgb{mix(c.r, t.r), mix(c.g, t.g), mix(c.b, t.b)};
}

void Canvas::Fill(int x0, int y0, int x1, int y1, std::uint8_t c) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) Set(x, y, c);
}

void Canvas::Line(int x0, int y0, int x1, int y1, std::uint8_t c) {
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        Set(x0, y0, c);
        if (x0 == x1 && y0 == y1) break;
        // Both tests use this one value, so a single pass can step in x and y together.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void Canvas::Blit(const Canvas& src, int x, bool mirrored) {
    for (int y = 0; y < src.Height() && y < h_; ++y)
        for (int sx = 0; sx < src.Width(); ++sx) {
            const std::uint8_t c = src.At(mirrored ? src.Width() - 1 - sx : sx, y);
            if (c != 0) Set(x + sx, y, c);
        }
}

}  // namespace art
