#include "platform/wayland/StripPresenter.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "base/Checked.h"
#include "platform/ContentColumns.h"
#include "platform/HeldColumns.h"
#include "platform/PixelScale.h"
#include "platform/Image.h"
#include "platform/wayland/ShmPool.h"
#include "platform/wayland/WaylandConnection.h"

namespace plat::wl {
namespace {

// Buffers per strip: one the compositor shows, one being drawn, one spare for a compositor
// that lets go late. With none free a step is skipped for that strip; the next one draws.
constexpr std::size_t kSlotsPerStrip = 3;

}  // namespace

// One image on screen: its sub-surface and what it shows.
struct StripPresenter::Strip {
    wl_surface* Surface = nullptr;
    wl_subsurface* Sub = nullptr;
    std::vector<std::unique_ptr<ShmPool>> Slots;
    bool Mapped = false;
    std::int32_t X = 0;  // where the shown part is, logical
    std::int32_t Y = 0;
    // The buffer last attached, the picture columns it holds (unscaled) and the part of them
    // the viewport shows (see HeldColumns). The buffer's memory is ours to read at any time.
    ShmPool* Last = nullptr;
    HeldColumns Held;  // its Data is Last's, read when needed
    wp_viewport* View = nullptr;
    bool Cropped = false;

    explicit Strip(wl_surface* parent) {
        const Connection& c = Conn();
        Surface = wl_compositor_create_surface(c.Compositor);
        wl_surface_set_input_region(Surface, EmptyRegion());
        Sub = wl_subcompositor_get_subsurface(c.Subcompositor, Surface, parent);
        View = wp_viewporter_get_viewport(c.Viewporter, Surface);
    }
    Strip(const Strip&) = delete;
    Strip& operator=(const Strip&) = delete;
    ~Strip() {
        // Unmapped before it goes: a compositor may keep showing a synchronised sub-surface
        // destroyed with a picture on it (sway 1.7 does) until the parent's next commit,
        // which a parent that is itself going away may never make.
        if (Sub != nullptr && Surface != nullptr && Mapped) {
            wl_subsurface_set_desync(Sub);
            wl_surface_attach(Surface, nullptr, 0, 0);
            wl_surface_commit(Surface);
        }
        Slots.clear();
        if (View != nullptr) wp_viewport_destroy(View);
        if (Sub != nullptr) wl_subsurface_destroy(Sub);
        if (Surface != nullptr) wl_surface_destroy(Surface);
    }

    void Forget() {
        Sub = nullptr;
        Surface = nullptr;
        View = nullptr;
        for (auto& slot : Slots) slot->Forget();
    }

    ShmPool* FreeSlot() {
        for (auto& s : Slots) {
            if (!s->Held) return s.get();
        }
        if (Slots.size() >= kSlotsPerStrip) return nullptr;
        Slots.push_back(std::make_unique<ShmPool>());
        return Slots.back().get();
    }

    // Whether it sent anything.
    bool Hide() {
        if (!Mapped) return false;
        wl_surface_attach(Surface, nullptr, 0, 0);
        wl_surface_commit(Surface);
        Mapped = false;
        Last = nullptr;
        return true;
    }

    // Where in the last buffer columns [span) of the picture's rows [0, height) are.
    [[nodiscard]] std::optional<std::int32_t> Find(const Bitmap& picture, const ColumnSpan& span, std::int32_t height,
                                                   std::int32_t k) const {
        if (!Mapped || Last == nullptr) return std::nullopt;
        HeldColumns held = Held;
        held.Data = static_cast<const Pixel*>(Last->Data);
        return FindHeldColumns(held, picture, span, height, k);
    }

    // Shows columns [from, from + width) of the last buffer.
    void Crop(std::int32_t from, std::int32_t width) {
        if (from == 0 && width == Held.Width) {
            if (Cropped) {
                wp_viewport_set_source(View, wl_fixed_from_int(-1), wl_fixed_from_int(-1), wl_fixed_from_int(-1),
                                       wl_fixed_from_int(-1));
                wp_viewport_set_destination(View, -1, -1);
            }
            Cropped = false;
        } else {
            wp_viewport_set_source(View, wl_fixed_from_int(from), 0, wl_fixed_from_int(width),
                                   wl_fixed_from_int(Held.Height));
            wp_viewport_set_destination(View, width, Held.Height);
            Cropped = true;
        }
        Held.ShownLeft = from;
        Held.ShownWidth = width;
    }

    // Shows columns [span) of the picture at area's place, every pixel k × k; whether it sent
    // anything (nothing when it is already shown there, or when no buffer was free: the next
    // step draws).
    bool Show(const Bitmap& picture, const Rect& area, const ColumnSpan& span, std::int32_t k) {
        const std::int32_t x = area.Left + span.Left;
        const std::int32_t rows = area.Bottom - area.Top;
        const std::int32_t columns = span.Right - span.Left;
        const std::optional<std::int32_t> shown = Find(picture, span, rows, k);
        bool sent = false;
        if (!shown) {
            ShmPool* slot = FreeSlot();
            if (slot == nullptr) return false;
            if (slot == Last) Last = nullptr;  // a compositor that let go early: drawn anew below
            const std::int32_t width = checked::Mul(columns, k);
            const std::int32_t height = checked::Mul(rows, k);
            // Room at once for the widest the strip can show: memory unwritten costs nothing,
            // and a train coming in grows no pool step by step.
            const std::int32_t widest = checked::Mul(area.Right - area.Left, k);
            slot->Reserve(checked::Mul<std::size_t>(
                checked::Mul<std::size_t>(static_cast<std::size_t>(widest), static_cast<std::size_t>(height)),
                sizeof(Pixel)));
            ScaleInto(picture, k, Rect{checked::Mul(span.Left, k), 0, checked::Mul(span.Right, k), height},
                      static_cast<Pixel*>(slot->Data), static_cast<std::size_t>(width), kPadding);
            slot->Shape(width, height);
            slot->Held = true;
            wl_surface_attach(Surface, slot->Buffer, 0, 0);
            wl_surface_set_buffer_scale(Surface, k);
            wl_surface_damage_buffer(Surface, 0, 0, width, height);
            Last = slot;
            Held = HeldColumns{nullptr, columns, rows, k, 0, columns, kPadding};
            Crop(0, columns);
            sent = true;
        } else if (*shown != Held.ShownLeft || columns != Held.ShownWidth) {
            Crop(*shown, columns);
            sent = true;
        }
        if (sent) wl_surface_commit(Surface);
        // The place is the parent's state: it shows with the parent's next commit.
        const bool moved = !Mapped || x != X || area.Top != Y;
        if (moved) wl_subsurface_set_position(Sub, x, area.Top);
        X = x;
        Y = area.Top;
        Mapped = true;
        return moved || sent;
    }
};

StripPresenter::StripPresenter() = default;

StripPresenter::~StripPresenter() {
    Clear();
}

bool StripPresenter::Paint(Output& o, const std::vector<Image*>& images, std::int32_t k, const Rect& changed,
                           bool all) {
    std::erase_if(strips_, [&](const auto& entry) {
        return std::find(images.begin(), images.end(), entry.first) == images.end();
    });
    bool any = false;
    for (const Image* image : images) {
        const Rect bounds = image->BoundsRect();
        if (!all && Intersect(bounds, changed).Empty()) continue;
        const Bitmap& picture = image->Picture();
        const std::int32_t w = std::min(image->Width(), picture.Width());
        const std::int32_t h = std::min(image->Height(), picture.Height());
        const ColumnSpan span = w > 0 && h > 0 ? ContentColumns(picture, w, h) : ColumnSpan{};
        // An image that never showed anything needs no surface.
        if (span.Empty() && strips_.find(image) == strips_.end()) continue;
        auto& strip = strips_[image];
        if (!strip) {
            strip = std::make_unique<Strip>(o.Surface);
            any = true;
        }
        if (span.Empty()) {
            any = strip->Hide() || any;
        } else {
            any = strip->Show(picture, Rect{bounds.Left, bounds.Top, bounds.Left + w, bounds.Top + h}, span, k) || any;
        }
    }
    return any;
}

void StripPresenter::Forget() {
    for (auto& [image, strip] : strips_) strip->Forget();
}

void StripPresenter::Clear() {
    // Newest first: the reverse of their making.
    while (!strips_.empty()) strips_.erase(std::prev(strips_.end()));
}

}  // namespace plat::wl
