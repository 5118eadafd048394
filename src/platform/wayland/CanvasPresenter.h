#pragma once
// How the form shows its images on an output at a fractional scale. Sub-surfaces sit on whole
// logical pixels, which at 1.5 meet the output's pixels only every third, so a train there
// would be resampled. Instead the form draws on the output's own surface, in a buffer of the
// output's pixels that the viewport maps onto its logical size, every picture pixel a k x k
// block; each step redraws only where trains were or are. It must be that surface, not one
// above it: a compositor owes frames only to a surface it shows, and one covered by an opaque
// sub-surface would never ask for the next.
#ifndef MARETO_WAYLAND
#error "Wayland build only"
#endif
#include <array>
#include <cstdint>
#include <vector>

#include "platform/CanvasBuffers.h"
#include "platform/Bitmap.h"
#include "platform/wayland/ShmPool.h"

namespace plat {
class Image;
}

namespace plat::wl {

struct Output;

class CanvasPresenter {
public:
    // A buffer of width x height of the output's pixels.
    CanvasPresenter(std::int32_t width, std::int32_t height);

    [[nodiscard]] std::int32_t Width() const { return width_; }
    [[nodiscard]] std::int32_t Height() const { return height_; }

    // Draws every image's picture, as far as it holds anything, at its place (each pixel k × k)
    // on the output's surface, for its next commit; false when no buffer is free (the next
    // step draws).
    bool Paint(Output& o, const std::vector<Image*>& images, std::int32_t k);
    // The buffers' proxies went with an earlier connection: they are not ours to touch.
    void Forget();

private:
    struct Placed {
        const Bitmap* Picture = nullptr;
        std::int32_t X = 0;  // where the scaled picture's top-left corner is
        std::int32_t Y = 0;
        Rect Part;  // what of it to draw, at its place
    };

    [[nodiscard]] Pixel* Row(ShmPool& s, std::int32_t y) const;
    void Fill(ShmPool& s, const Rect& r) const;
    bool Show(Output& o, const std::vector<Placed>& pictures, std::int32_t k);

    std::array<ShmPool, CanvasBuffers::kCount> slots_;
    CanvasBuffers book_;
    std::int32_t width_ = 0;  // the buffer's, the output's pixels
    std::int32_t height_ = 0;
};

}  // namespace plat::wl
