// The Wayland half of the form: it draws on an output's surface, which the host makes and
// keeps black. At an integer scale each image is a sub-surface of its own (at a fractional
// one, see Canvas), as large as the columns of its picture that hold anything but black,
// placed where they are: a train costs its own size in memory, whatever the size of the
// output, and a train that only moved, or that is going off an edge, costs a comparison and a
// new place or crop for its sub-surface, the compositor keeping its buffer. Bounds, client
// size and pointer positions are in the surface's logical units; the pixel scale is the
// buffer scale, each unit drawn as k × k buffer pixels.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>
#include <bit>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Application.h"
#include "base/CanvasBuffers.h"
#include "base/Checked.h"
#include "base/ContentColumns.h"
#include "platform/Errors.h"
#include "platform/Form.h"
#include "base/HeldColumns.h"
#include "platform/Image.h"
#include "base/OutputScale.h"
#include "base/PixelScale.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandHost.h"

namespace plat {

namespace {

// Buffers per strip: one the compositor shows, one being drawn, one spare for a compositor
// that lets go late. With none free a step is skipped for that strip; the next one draws.
constexpr std::size_t kSlotsPerStrip = 3;
// The smallest shared memory of a buffer: a short train's picture.
constexpr std::size_t kMinPool = std::size_t{64} << 10;
// The byte that XRGB8888 leaves unused, set in every pixel of a buffer: weston 10 draws a
// sub-surface's pixels whose byte is clear as black.
constexpr Pixel kPadding = 0xFF000000u;

// Shared memory for one buffer, and the buffer over it, kept from step to step: only a wider
// or taller train makes them anew.
struct Slot {
    int Fd = -1;
    void* Data = nullptr;
    std::size_t Size = 0;
    wl_shm_pool* Pool = nullptr;
    wl_buffer* Buffer = nullptr;
    std::int32_t Width = 0;  // the buffer's, in buffer pixels
    std::int32_t Height = 0;
    bool Held = false;  // by the compositor, until it sends release

    Slot() = default;
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() { Free(); }

    void DropBuffer() {
        if (Buffer != nullptr) wl_buffer_destroy(Buffer);
        Buffer = nullptr;
        Width = 0;
        Height = 0;
        Held = false;
    }

    void Free() {
        DropBuffer();
        if (Pool != nullptr) wl_shm_pool_destroy(Pool);
        if (Data != nullptr) munmap(Data, Size);
        if (Fd >= 0) ::close(Fd);
        Pool = nullptr;
        Data = nullptr;
        Fd = -1;
        Size = 0;
    }

    // Grows the memory to at least `bytes`, rounded up to a power of two, in place (the pool is
    // resized, its buffers stay valid).
    void Reserve(std::size_t bytes) {
        if (bytes <= Size) return;
        const std::size_t size = std::bit_ceil(std::max(bytes, kMinPool));
        if (Fd < 0) {
            Fd = memfd_create("mareto-strip", MFD_CLOEXEC);
            if (Fd < 0) throw EOutOfResources("Cannot create shared memory");
        }
        if (ftruncate(Fd, checked::Narrow<off_t>(size)) != 0) {
            Free();
            throw EOutOfResources("Cannot size shared memory");
        }
        void* data = Data == nullptr ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0)
                                     : mremap(Data, Size, size, MREMAP_MAYMOVE);
        if (data == MAP_FAILED) {
            Free();
            throw EOutOfResources("Cannot map shared memory");
        }
        Data = data;
        Size = size;
        if (Pool == nullptr) {
            Pool = wl_shm_create_pool(wl::Conn().Shm, Fd, checked::Narrow<std::int32_t>(size));
        } else {
            wl_shm_pool_resize(Pool, checked::Narrow<std::int32_t>(size));
        }
    }

    // A buffer of width x height at the pool's start, the one from before when it fits.
    void Shape(std::int32_t width, std::int32_t height);
};

void OnBufferRelease(void* data, wl_buffer*) {
    static_cast<Slot*>(data)->Held = false;
}

const wl_buffer_listener kBufferListener = {&OnBufferRelease};

void Slot::Shape(std::int32_t width, std::int32_t height) {
    if (Buffer != nullptr && width == Width && height == Height) return;
    DropBuffer();
    Buffer = wl_shm_pool_create_buffer(Pool, 0, width, height, checked::Mul<std::int32_t>(width, sizeof(Pixel)),
                                       WL_SHM_FORMAT_XRGB8888);
    wl_buffer_add_listener(Buffer, &kBufferListener, this);
    Width = width;
    Height = height;
}

// One image on screen: its sub-surface and what it shows.
struct Strip {
    wl_surface* Surface = nullptr;
    wl_subsurface* Sub = nullptr;
    std::vector<std::unique_ptr<Slot>> Slots;
    bool Mapped = false;
    std::int32_t X = 0;  // where the shown part is, logical
    std::int32_t Y = 0;
    // The buffer last attached, the picture columns it holds (unscaled) and the part of them
    // the viewport shows (see HeldColumns). The buffer's memory is ours to read at any time.
    Slot* Last = nullptr;
    HeldColumns Held;  // its Data is Last's, read when needed
    wp_viewport* View = nullptr;
    bool Cropped = false;

    Strip(wl_surface* parent) {
        const wl::Connection& c = wl::Conn();
        Surface = wl_compositor_create_surface(c.Compositor);
        wl_surface_set_input_region(Surface, wl::EmptyRegion());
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

    Slot* FreeSlot() {
        for (auto& s : Slots) {
            if (!s->Held) return s.get();
        }
        if (Slots.size() >= kSlotsPerStrip) return nullptr;
        Slots.push_back(std::make_unique<Slot>());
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
            Slot* slot = FreeSlot();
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


// An output at a fractional scale: sub-surfaces sit on whole logical pixels, which at 1.5 meet
// the output's pixels only every third, so a train there would be resampled. Instead the form
// draws on the output's own surface, in a buffer of the output's pixels that the viewport maps
// onto its logical size, every picture pixel a k x k block; each step redraws only where
// trains were or are. It must be that surface, not one above it: a compositor owes frames only to a
// surface it shows, and one covered by an opaque sub-surface would never ask for the next.
struct Canvas {
    std::array<Slot, CanvasBuffers::kCount> Slots;
    CanvasBuffers Book;
    std::int32_t Width = 0;  // the buffer's, the output's pixels
    std::int32_t Height = 0;

    Canvas(std::int32_t width, std::int32_t height) : Width(width), Height(height) {}

    [[nodiscard]] Pixel* Row(Slot& s, std::int32_t y) const {
        return static_cast<Pixel*>(s.Data) + static_cast<std::size_t>(y) * static_cast<std::size_t>(Width);
    }

    void Fill(Slot& s, const Rect& r) const {
        const Rect shown = Intersect(r, Rect{0, 0, Width, Height});
        for (std::int32_t y = shown.Top; y < shown.Bottom; ++y) {
            std::fill(Row(s, y) + shown.Left, Row(s, y) + shown.Right, kPadding);
        }
    }

    struct Placed {
        const Bitmap* Picture = nullptr;
        std::int32_t X = 0;  // where the scaled picture's top-left corner is
        std::int32_t Y = 0;
        Rect Part;  // what of it to draw, at its place
    };

    // Draws the pictures at their places (the output's pixels) on the output's surface, for
    // its next commit; false when no buffer is free (the next step draws).
    bool Show(wl::Output& o, const std::vector<Placed>& pictures, std::int32_t k) {
        std::array<bool, CanvasBuffers::kCount> held{};
        for (std::size_t i = 0; i < held.size(); ++i) held[i] = Slots[i].Held;
        const std::optional<CanvasBuffers::Plan> plan = Book.Begin(held, o.Commits);
        if (!plan) return false;
        Slot& slot = checked::At(Slots, plan->Slot);
        const Rect whole{0, 0, Width, Height};
        slot.Reserve(checked::Mul<std::size_t>(
            checked::Mul<std::size_t>(static_cast<std::size_t>(Width), static_cast<std::size_t>(Height)),
            sizeof(Pixel)));
        slot.Shape(Width, Height);
        if (plan->Whole) {
            Fill(slot, whole);
        } else {
            for (const Rect& r : plan->Clear) Fill(slot, r);
        }
        std::vector<Rect> drawn;
        for (const Placed& p : pictures) {
            const Rect shown = Intersect(p.Part, whole);
            if (shown.Empty()) continue;
            // The same, in the scaled picture's own coordinates.
            const Rect part{shown.Left - p.X, shown.Top - p.Y, shown.Right - p.X, shown.Bottom - p.Y};
            ScaleInto(*p.Picture, k, part, Row(slot, shown.Top) + shown.Left, static_cast<std::size_t>(Width),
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
        wl_surface_damage_buffer(o.Surface, 0, 0, Width, Height);
        slot.Held = true;
        Book.Attached(plan->Slot, std::move(drawn), o.Commits);
        return true;
    }
};

}  // namespace

struct Form::Impl {
    WindowHandle handle = 0;
    wl::OutputId output = 0;
    unsigned generation = 0;
    std::map<const Image*, std::unique_ptr<Strip>> strips;
    std::unique_ptr<Canvas> canvas;  // an output at a fractional scale

    ~Impl() { Release(); }

    [[nodiscard]] wl::Output* Surface() const {
        const wl::Connection& c = wl::Conn();
        if (handle == 0 || c.Display == nullptr || c.Generation != generation || wl::CompositorGone()) return nullptr;
        wl::Output* o = wl::FindOutput(output);
        return o != nullptr && o->Surface != nullptr ? o : nullptr;
    }

    void Release() {
        // Strips of an earlier connection are gone with it; their proxies are not ours to touch.
        const wl::Connection& c = wl::Conn();
        if (c.Display == nullptr || c.Generation != generation) {
            for (auto& [image, strip] : strips) {
                strip->Sub = nullptr;
                strip->Surface = nullptr;
                strip->View = nullptr;
                for (auto& slot : strip->Slots) {
                    slot->Buffer = nullptr;
                    slot->Pool = nullptr;
                }
            }
            if (canvas) {
                for (Slot& slot : canvas->Slots) {
                    slot.Buffer = nullptr;
                    slot.Pool = nullptr;
                }
            }
        }
        // Newest first: the reverse of their making.
        while (!strips.empty()) strips.erase(std::prev(strips.end()));
        // Black again before its buffers go, for whatever the surface shows next.
        if (canvas && c.Display != nullptr && c.Generation == generation) wl::ShowBlack(output);
        canvas.reset();
        if (handle != 0 && c.Display != nullptr && c.Generation == generation) wl::AttachForm(output, nullptr);
    }

    // Repaints the images that meet `changed` (all of them when it is empty... or full).
    void Paint(const std::vector<Image*>& images, std::int32_t k, const Rect& changed, bool all) {
        wl::Output* o = Surface();
        if (o == nullptr) return;
        const std::int32_t scale120 = Scale120Of(o->Facts);
        if (IsFractional(scale120)) {
            PaintCanvas(*o, images, k, scale120);
            return;
        }
        std::erase_if(strips, [&](const auto& entry) {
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
            if (span.Empty() && strips.find(image) == strips.end()) continue;
            auto& strip = strips[image];
            if (!strip) {
                strip = std::make_unique<Strip>(o->Surface);
                any = true;
            }
            if (span.Empty()) {
                any = strip->Hide() || any;
            } else {
                any = strip->Show(picture, Rect{bounds.Left, bounds.Top, bounds.Left + w, bounds.Top + h}, span, k) || any;
            }
        }
        // Sub-surfaces are synchronised: their new pictures and places show with the parent's
        // commit, once per round of the loop.
        if (any) wl::CommitLater(output);
    }

    // Every image's picture, as far as it holds anything, at its place in the output's pixels.
    void PaintCanvas(wl::Output& o, const std::vector<Image*>& images, std::int32_t k,
                     std::int32_t scale120) {
        const std::int32_t width = PixelsOf(o.Width, scale120);
        const std::int32_t height = PixelsOf(o.Height, scale120);
        if (!canvas || canvas->Width != width || canvas->Height != height) {
            canvas = std::make_unique<Canvas>(width, height);
        }
        std::vector<Canvas::Placed> pictures;
        for (const Image* image : images) {
            const Bitmap& picture = image->Picture();
            const Rect bounds = image->BoundsRect();
            const std::int32_t w = std::min(image->Width(), picture.Width());
            const std::int32_t h = std::min(image->Height(), picture.Height());
            const ColumnSpan span = w > 0 && h > 0 ? ContentColumns(picture, w, h) : ColumnSpan{};
            if (span.Empty()) continue;
            const std::int32_t x = checked::Mul(bounds.Left, k);
            const std::int32_t y = checked::Mul(bounds.Top, k);
            pictures.push_back(Canvas::Placed{&picture, x, y,
                                              Rect{checked::Add(x, checked::Mul(span.Left, k)), y,
                                                   checked::Add(x, checked::Mul(span.Right, k)),
                                                   checked::Add(y, checked::Mul(h, k))}});
        }
        if (canvas->Show(o, pictures, k)) wl::CommitLater(output);
    }
};

Form::Form() : impl_(std::make_unique<Impl>()) {}

Form::~Form() {
    destroyed_ = true;
    DeleteOwnedImages();
}

bool Form::HandleAllocated() const {
    return impl_->handle != 0;
}

// The form takes the current output's surface as its own; the host made it.
WindowHandle Form::Handle() {
    if (impl_->handle == 0) {
        if (destroyed_) throw Exception("Window was destroyed");
        const wl::Connection& c = wl::Conn();
        if (c.Display == nullptr) throw Exception("Not connected to a Wayland compositor");
        const wl::OutputId id = wl::CurrentOutput();
        if (wl::FindOutput(id) == nullptr) throw Exception("The output is gone");
        CreateParamsRec p;
        CreateParams(p);
        impl_->output = id;
        impl_->generation = c.Generation;
        // Output ids start at 1 as registry names do; the window's is kWindowId.
        impl_->handle = static_cast<WindowHandle>(id);
        wl::AttachForm(id, this);
        HandleCreated();
    }
    return impl_->handle;
}

// The surface's size is the compositor's: only recorded.
void Form::PlaceWindow(const Rect&) {}

void Form::SetClientSize(std::int32_t width, std::int32_t height) {
    SetBounds(left_, top_, Scale(width), Scale(height));
}

// The bounds are logical units, which the compositor scales; the client area counts the
// buffers' pixels, so that ClientWidth and ClientHeight give back the logical size.
Rect Form::ClientArea() {
    Handle();
    return Rect{0, 0, checked::Mul(width_, pixelScale_), checked::Mul(height_, pixelScale_)};
}

void Form::SetCaption(const std::string& caption) {
    caption_ = caption;
}
void Form::SetWindowState(WindowState s) {
    windowState_ = s;
}
void Form::SetColor(Pixel c) {
    color_ = c;
}
void Form::SetImeMode(ImeMode m) {
    imeMode_ = m;
}

void Form::Show() {
    Handle();
    RunShow();
    if (impl_->handle == 0) return;  // the show handler may have closed the window
    visible_ = true;
    ++repaints_;
    impl_->Paint(images_, pixelScale_, Rect{}, true);
}

// A saver surface closed ends the program, every output's saver with it; in idle mode it ends
// the cover only.
void Form::HideWindow() {
    visible_ = false;
    wl::SaverClosed();
}

void Form::RunModalLoop() {
    throw Exception("The Wayland program has no dialogs");
}

void Form::InvalidateClientRect(const Rect& r, bool now) {
    if (!now) return;  // the compositor keeps what is shown; nothing is ever exposed
    ++repaints_;
    if (!visible_) return;
    impl_->Paint(images_, pixelScale_, r, false);
}

std::intptr_t Form::Perform(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    Message m{message, wParam, lParam, 0};
    return PerformOwn(m) ? m.Result : 0;
}

void Form::DestroyHandle() {
    RunDestroy();
    impl_->Release();
    impl_->handle = 0;
}

bool DispatchToControl(WindowHandle, Message&) {
    return false;
}
void BindControl(WindowHandle, Control*) {}

}  // namespace plat
