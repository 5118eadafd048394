/*
 * Draws the images' pictures, enlarged k times, into shared-memory buffers and attaches one of
 * them to the output's surface. Paint turns the images into rectangles in buffer pixels; Show has
 * book_ choose a slot, clears what the plan names, draws, attaches and reports the damage. slots_
 * and book_ go by the same index, so a slot's state and the book's record of it must change
 * together. Nothing is committed here: a true result leaves that to the caller.
 */
#include "platform/wayland/CanvasPresenter.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/Checked.h"
#include "platform/ContentColumns.h"
#include "platform/PixelScale.h"
#include "platform/Image.h"
#include "platform/wayland/WaylandConnection.h"

namespace plat::wl {

CanvasPresenter::CanvasPresenter(std::int32_t width, std::int32_t height) : width_(width), height_(height) {}

Pixel* CanvasPresenter::Row(ShmPool& s, std::int32_t y) const {
    // Rows are packed, width_ pixels apart, and y is not checked: callers clip to the buffer
    // first.
    return static_cast<Pixel*>(s.Data) + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
}

void CanvasPresenter::Fill(ShmPool& s, const Rect& r) const {
    const Rect shown = Intersect(r, Rect{0, 0, width_, height_});
    for (std::int32_t y = shown.Top; y < shown.Bottom; ++y) {
        std::fill(Row(s, y) + shown.Left, Row(s, y) + shown.Right, kPadding);
    }
}

bool CanvasPresenter::Paint(Output& o, const std::vector<Image*>& images, std::int32_t k) {
    std::vector<Placed> pictures;
    for (const Image* image : images) {
        const Bitmap& picture = image->Picture();
        const Rect bounds = image->BoundsRect();
        // The smaller of image and picture, so that no pixel outside either is read or shown.
        const std::int32_t w = std::min(image->Width(), picture.Width());
        const std::int32_t h = std::min(image->Height(), picture.Height());
        const ColumnSpan span = w > 0 && h > 0 ? ContentColumns(picture, w, h) : ColumnSpan{};
        if (span.Empty()) continue;
        // With k = 2, an image at Left 10 whose content spans columns 3 to 8 gets X = 20 and a
        // Part from 26 to 36. X stays the corner of the whole picture, which Show needs to find
        // its place in it.
        const std::int32_t x = checked::Mul(bounds.Left, k);
        const std::int32_t y = checked::Mul(bounds.Top, k);
        pictures.push_back(Placed{&picture, x, y,
                                  Rect{checked::Add(x, checked::Mul(span.Left, k)), y,
                                       checked::Add(x, checked::Mul(span.Right, k)),
                                       checked::Add(y, checked::Mul(h, k))}});
    }
    return Show(o, pictures, k);
}

bool CanvasPresenter::Show(Output& o, const std::vector<Placed>& pictures, std::int32_t k) {
    std::array<bool, CanvasBuffers::kCount> held{};
    for (std::size_t i = 0; i < held.size(); ++i) held[i] = slots_[i].Held;
    const std::optional<CanvasBuffers::Plan> plan = book_.Begin(held, o.Commits);
    // Leaves before the surface or any buffer is touched, so the last picture stays up.
    if (!plan) return false;
    ShmPool& slot = checked::At(slots_, plan->Slot);
    const Rect whole{0, 0, width_, height_};
    slot.Reserve(checked::Mul<std::size_t>(
        checked::Mul<std::size_t>(static_cast<std::size_t>(width_), static_cast<std::size_t>(height_)),
        sizeof(Pixel)));
    slot.Shape(width_, height_);
    if (plan->Whole) {
        Fill(slot, whole);
    } else {
        // Clearing comes before drawing, as a train's new place may overlap its old one.
        for (const Rect& r : plan->Clear) Fill(slot, r);
    }
    std::vector<Rect> drawn;
    for (const Placed& p : pictures) {
        const Rect shown = Intersect(p.Part, whole);
        if (shown.Empty()) continue;
        // The same, in the scaled picture's own coordinates.
        const Rect part{shown.Left - p.X, shown.Top - p.Y, shown.Right - p.X, shown.Bottom - p.Y};
        // For a picture at X = -30 the visible part starts at buffer column 0 but at column 30 of
        // the scaled picture, so source and target offsets differ.
        ScaleInto(*p.Picture, k, part, Row(slot, shown.Top) + shown.Left, static_cast<std::size_t>(width_),
                  kPadding);
        drawn.push_back(shown);
    }
    if (!o.Painted) {
        // The whole buffer onto the whole surface, where the black pixel showed its middle.
        wp_viewport_set_source(o.Viewport, wl_fixed_from_int(-1), wl_fixed_from_int(-1), wl_fixed_from_int(-1),
                               wl_fixed_from_int(-1));
        wp_viewport_set_destination(o.Viewport, o.Width, o.Height);
        o.Painted = true;
    }
    wl_surface_attach(o.Surface, slot.Buffer, 0, 0);
    // The whole surface, though only the trains' places old and new differ from what it
    // showed: told just those, KWin 5.27 now and then left part of a moved train's old
    // place unrepainted (in about one run in seven of its test at 1.5; none in fifteen so).
    wl_surface_damage_buffer(o.Surface, 0, 0, width_, height_);
    // The compositor may read the buffer from now on, so the next step must not draw in it.
    slot.Held = true;
    book_.Attached(plan->Slot, std::move(drawn), o.Commits);
    return true;
}

void CanvasPresenter::Forget() {
    for (ShmPool& slot : slots_) slot.Forget();
}

}  // namespace plat::wl
