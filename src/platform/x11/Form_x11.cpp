// The X11 half of the form: it draws into the hack's window, which it neither creates nor
// destroys. An image goes out as the columns that hold anything but black; the columns it no
// longer covers are filled with black by the server. A moving train therefore costs its own
// width per step, and a train beyond the screen's edge costs nothing, without a back buffer of
// the window: what an image shows is remembered as its place and its span of columns.

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "platform/Application.h"
#include "base/Checked.h"
#include "platform/ContentColumns.h"
#include "base/Errors.h"
#include "platform/Form.h"
#include "platform/Image.h"
#include "platform/x11/SegmentCreation.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Host.h"

namespace plat {

namespace {

// Damage beyond this many rectangles is merged into their bounding box.
constexpr std::size_t kMaxDamageRects = 32;

bool Intersects(const Rect& a, const Rect& b) {
    return !Intersect(a, b).Empty();
}

// a without b, in up to four pieces.
void Subtract(const Rect& a, const Rect& b, std::vector<Rect>& out) {
    const Rect i = Intersect(a, b);
    if (i.Empty()) {
        out.push_back(a);
        return;
    }
    if (a.Top < i.Top) out.push_back(Rect{a.Left, a.Top, a.Right, i.Top});
    if (i.Bottom < a.Bottom) out.push_back(Rect{a.Left, i.Bottom, a.Right, a.Bottom});
    if (a.Left < i.Left) out.push_back(Rect{a.Left, i.Top, i.Left, i.Bottom});
    if (i.Right < a.Right) out.push_back(Rect{i.Right, i.Top, a.Right, i.Bottom});
}

// The X image an image's pixels go out through when they cannot go straight from the picture:
// a shared-memory segment, or a buffer in the visual's own format.
class StripBuffer {
public:
    StripBuffer(std::int32_t width, std::int32_t height, bool shared) : generation_(x11::Conn().Generation) {
        x11::Connection& c = x11::Conn();
        if (shared) {
            image_ = XShmCreateImage(c.Dpy, c.WinVisual, static_cast<unsigned>(c.Depth), ZPixmap, nullptr,
                                     &shm_, static_cast<unsigned>(width), static_cast<unsigned>(height));
            if (image_ == nullptr) return;
            const auto bytes = checked::Mul<std::size_t>(static_cast<std::size_t>(image_->bytes_per_line),
                                                         static_cast<std::size_t>(height));
            void* address = reinterpret_cast<void*>(-1);
            {
                const x11::SegmentCreation creating;
                shm_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
                if (shm_.shmid >= 0) {
                    address = shmat(shm_.shmid, nullptr, 0);
                    // Marked at once, not after the server's attach: Linux lets the server attach
                    // a marked segment while we hold it, and frees it when the last side has
                    // detached, however either ends.
                    shmctl(shm_.shmid, IPC_RMID, nullptr);
                }
            }
            if (address == reinterpret_cast<void*>(-1)) {
                Drop();
                return;
            }
            shm_.shmaddr = image_->data = static_cast<char*>(address);
            shm_.readOnly = False;
            XShmAttach(c.Dpy, &shm_);
            XSync(c.Dpy, False);
            if (c.ShmAttachFailed) {
                shmdt(shm_.shmaddr);
                image_->data = nullptr;
                Drop();
                return;
            }
            shared_ = true;
        } else {
            image_ = XCreateImage(c.Dpy, c.WinVisual, static_cast<unsigned>(c.Depth), ZPixmap, 0, nullptr,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
            if (image_ == nullptr) throw EOutOfResources("Cannot create an X image");
            const auto bytes = checked::Mul<std::size_t>(static_cast<std::size_t>(image_->bytes_per_line),
                                                         static_cast<std::size_t>(height));
            image_->data = static_cast<char*>(std::calloc(bytes, 1));
            if (image_->data == nullptr) {
                Drop();
                throw EOutOfResources("Cannot create an X image");
            }
        }
    }
    ~StripBuffer() {
        if (image_ == nullptr) return;
        x11::Connection& c = x11::Conn();
        if (shared_) {
            if (c.Dpy != nullptr && c.Generation == generation_) {
                XShmDetach(c.Dpy, &shm_);
                XSync(c.Dpy, False);
            }
            shmdt(shm_.shmaddr);
            image_->data = nullptr;
        }
        Drop();
    }
    StripBuffer(const StripBuffer&) = delete;
    StripBuffer& operator=(const StripBuffer&) = delete;

    [[nodiscard]] bool Usable() const { return image_ != nullptr; }
    [[nodiscard]] bool Shared() const { return shared_; }
    [[nodiscard]] XImage* Get() const { return image_; }
    // The request that last sent the segment (0: none).
    [[nodiscard]] unsigned long LastPut() const { return lastPut_; }
    void SetLastPut(unsigned long serial) { lastPut_ = serial; }
    [[nodiscard]] std::int32_t Width() const { return image_->width; }
    [[nodiscard]] std::int32_t Height() const { return image_->height; }

private:
    void Drop() {
        XDestroyImage(image_);
        image_ = nullptr;
    }

    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
    bool shared_ = false;
    unsigned generation_ = 0;
    unsigned long lastPut_ = 0;
};

// Copies columns [x0, x1) of the picture's top rows into the X image.
void CopyColumns(XImage& into, const Bitmap& picture, std::int32_t x0, std::int32_t x1, std::int32_t height) {
    if (x1 <= x0) return;
    if (x11::SameFormat(into)) {
        const auto bytes = static_cast<std::size_t>(x1 - x0) * sizeof(Pixel);
        for (std::int32_t y = 0; y < height; ++y) {
            char* row = into.data + static_cast<std::ptrdiff_t>(y) * into.bytes_per_line;
            std::memcpy(row + static_cast<std::ptrdiff_t>(x0) * 4, picture.Row(y) + x0, bytes);
        }
        return;
    }
    for (std::int32_t y = 0; y < height; ++y) {
        const Pixel* row = picture.Row(y);
        for (std::int32_t x = x0; x < x1; ++x) XPutPixel(&into, x, y, x11::MapPixel(row[x]));
    }
}

// Where a form draws in the window: the whole of it, or one monitor's part.
struct Placement {
    Form* Owner = nullptr;
    bool Whole = true;
    Rect Area;  // not Whole: in the window's coordinates
};

// The forms with a handle, which share the window's exposures.
std::vector<Placement*>& Placed() {
    static std::vector<Placement*> placed;
    return placed;
}

bool StillPlaced(const Placement* p) {
    return std::find(Placed().begin(), Placed().end(), p) != Placed().end();
}

}  // namespace

namespace x11 {

void Exposed(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, bool last) {
    const Rect exposed{x, y, x + width, y + height};
    // A repaint may end a form (its saver failing): the list is walked as it was, each form
    // looked up again before it is served.
    for (Placement* p : std::vector<Placement*>(Placed())) {
        if (!StillPlaced(p)) continue;
        if (p->Whole) {
            p->Owner->InvalidateClientRect(exposed, false);
        } else {
            const Rect part = Intersect(exposed, p->Area);
            if (!part.Empty()) {
                p->Owner->InvalidateClientRect(Rect{part.Left - p->Area.Left, part.Top - p->Area.Top,
                                                    part.Right - p->Area.Left, part.Bottom - p->Area.Top},
                                               false);
            }
        }
        if (last && StillPlaced(p)) p->Owner->InvalidateClientRect(Rect{}, true);
    }
}

bool SegmentsReachServer() {
    constexpr int kPixels = 16;  // 384 random bits: no foreign segment holds them by chance
    Connection& c = Conn();
    StripBuffer segment(kPixels, 1, true);
    if (!segment.Usable()) return false;
    XImage* sent = segment.Get();
    std::random_device random;
    for (int x = 0; x < kPixels; ++x) XPutPixel(sent, x, 0, MapPixel(random() & 0xFFFFFF));
    const Pixmap target = XCreatePixmap(c.Dpy, c.Win, kPixels, 1, static_cast<unsigned>(c.Depth));
    GC gc = XCreateGC(c.Dpy, target, 0, nullptr);
    XShmPutImage(c.Dpy, target, gc, sent, 0, 0, 0, 0, kPixels, 1, False);
    // A reply comes after the put has been carried out.
    XImage* back = XGetImage(c.Dpy, target, 0, 0, kPixels, 1, AllPlanes, ZPixmap);
    bool same = back != nullptr && !c.ShmAttachFailed;
    const unsigned long planes = c.Depth >= 32 ? ~0UL : (1UL << c.Depth) - 1;
    for (int x = 0; x < kPixels && same; ++x) {
        same = (XGetPixel(back, x, 0) & planes) == (XGetPixel(sent, x, 0) & planes);
    }
    if (back != nullptr) XDestroyImage(back);
    XFreeGC(c.Dpy, gc);
    XFreePixmap(c.Dpy, target);
    return same;
}

}  // namespace x11

struct Form::Impl {
    // What an image shows in the window: where, and which of its columns are not black.
    struct Shown {
        Rect Area;
        ColumnSpan Content;
        bool Valid = false;
        std::unique_ptr<StripBuffer> Buffer;
    };

    WindowHandle handle = 0;
    unsigned generation = 0;
    GC gc = nullptr;
    Placement placement;
    // The placement's origin, added to every request: a form sees its area as its client area.
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    std::vector<Rect> damage;  // to be repainted in full
    std::map<const Image*, Shown> shown;

    ~Impl() { Release(); }

    [[nodiscard]] bool Live() const {
        const x11::Connection& c = x11::Conn();
        return handle != 0 && gc != nullptr && c.Dpy != nullptr && c.Generation == generation && !c.Gone;
    }

    void Release() {
        std::erase(Placed(), &placement);
        shown.clear();
        const x11::Connection& c = x11::Conn();
        if (gc != nullptr && c.Dpy != nullptr && c.Generation == generation) XFreeGC(c.Dpy, gc);
        gc = nullptr;
    }

    void AddDamage(const Rect& r) {
        if (r.Empty()) return;
        damage.push_back(r);
        if (damage.size() > kMaxDamageRects) {
            Rect box = damage.front();
            for (const Rect& d : damage) {
                box = Rect{std::min(box.Left, d.Left), std::min(box.Top, d.Top), std::max(box.Right, d.Right),
                           std::max(box.Bottom, d.Bottom)};
            }
            damage.assign(1, box);
        }
    }

    void Fill(const Rect& r, Pixel color) {
        if (r.Empty()) return;
        const x11::Connection& c = x11::Conn();
        XSetForeground(c.Dpy, gc, x11::MapPixel(color));
        XFillRectangle(c.Dpy, c.Win, gc, r.Left + dx, r.Top + dy, static_cast<unsigned>(r.Right - r.Left),
                       static_cast<unsigned>(r.Bottom - r.Top));
    }

    // Sends columns [x0, x1) of the picture to the image's area in the window.
    void Put(Shown& s, const Bitmap& picture, std::int32_t x0, std::int32_t x1) {
        if (x1 <= x0) return;
        x11::Connection& c = x11::Conn();
        const std::int32_t width = s.Area.Right - s.Area.Left;
        const std::int32_t height = s.Area.Bottom - s.Area.Top;
        const auto w = static_cast<unsigned>(x1 - x0);
        const auto h = static_cast<unsigned>(height);
        if (x11::UsesSharedMemory()) {
            if (!s.Buffer || !s.Buffer->Shared() || s.Buffer->Width() != width ||
                s.Buffer->Height() != height) {
                s.Buffer = std::make_unique<StripBuffer>(width, height, true);
                if (!s.Buffer->Usable()) s.Buffer.reset();  // the server refused it: plain puts from now on
            }
            if (s.Buffer) {
                // The server reads the segment when it gets to the request: a segment is not
                // written again before it has. The loop's round trip before it sleeps (one per
                // step, riding with the puts) has normally settled that; a completion event
                // per put would wake the loop once more per strip.
                if (LastKnownRequestProcessed(c.Dpy) < s.Buffer->LastPut()) XSync(c.Dpy, False);
                CopyColumns(*s.Buffer->Get(), picture, x0, x1, height);
                s.Buffer->SetLastPut(NextRequest(c.Dpy));
                c.LastShmPut = s.Buffer->LastPut();
                XShmPutImage(c.Dpy, c.Win, gc, s.Buffer->Get(), x0, 0, s.Area.Left + x0 + dx, s.Area.Top + dy,
                             w, h, False);
                return;
            }
        }
        // Plain transfer: straight from the picture when the server takes our pixel format.
        XImage* view = XCreateImage(c.Dpy, c.WinVisual, static_cast<unsigned>(c.Depth), ZPixmap, 0,
                                    const_cast<char*>(reinterpret_cast<const char*>(picture.Row(0))),
                                    static_cast<unsigned>(picture.Width()), h, 32,
                                    picture.Width() * static_cast<int>(sizeof(Pixel)));
        if (view == nullptr) throw EOutOfResources("Cannot create an X image");
        const bool direct = x11::SameFormat(*view);
        if (direct) XPutImage(c.Dpy, c.Win, gc, view, x0, 0, s.Area.Left + x0 + dx, s.Area.Top + dy, w, h);
        view->data = nullptr;  // the picture's, not Xlib's to free
        XDestroyImage(view);
        if (direct) return;
        if (!s.Buffer || s.Buffer->Shared() || s.Buffer->Width() != width || s.Buffer->Height() != height) {
            s.Buffer = std::make_unique<StripBuffer>(width, height, false);
        }
        CopyColumns(*s.Buffer->Get(), picture, x0, x1, height);
        XPutImage(c.Dpy, c.Win, gc, s.Buffer->Get(), x0, 0, s.Area.Left + x0 + dx, s.Area.Top + dy, w, h);
    }

    // Fills columns [x0, x1) of the image's area with black.
    void Blank(const Shown& s, std::int32_t x0, std::int32_t x1) {
        if (x1 > x0) Fill(Rect{s.Area.Left + x0, s.Area.Top, s.Area.Left + x1, s.Area.Bottom}, kBlack);
    }

    // The image's whole area: black where the picture is black at the edges, pixels between.
    void PutWhole(Shown& s, const Bitmap& picture, const Rect& area) {
        const std::int32_t width = area.Right - area.Left;
        s.Area = area;
        s.Content = ContentColumns(picture, width, area.Bottom - area.Top);
        s.Valid = true;
        if (s.Content.Empty()) {
            Blank(s, 0, width);
            return;
        }
        Blank(s, 0, s.Content.Left);
        Blank(s, s.Content.Right, width);
        Put(s, picture, s.Content.Left, s.Content.Right);
    }

    // The columns whose content changed since the image last went out; returns the window
    // area they cover.
    Rect PutChanged(Shown& s, const Bitmap& picture) {
        const std::int32_t width = s.Area.Right - s.Area.Left;
        const ColumnSpan before = s.Content;
        const ColumnSpan now = ContentColumns(picture, width, s.Area.Bottom - s.Area.Top);
        s.Content = now;
        if (before.Empty() && now.Empty()) return Rect{};
        if (!before.Empty()) {
            if (now.Empty()) {
                Blank(s, before.Left, before.Right);
            } else {
                Blank(s, before.Left, std::min(before.Right, now.Left));
                Blank(s, std::max(before.Left, now.Right), before.Right);
            }
        }
        Put(s, picture, now.Left, now.Right);
        const std::int32_t left = before.Empty() ? now.Left
                                  : now.Empty()  ? before.Left
                                                 : std::min(before.Left, now.Left);
        const std::int32_t right = before.Empty() ? now.Right
                                   : now.Empty()  ? before.Right
                                                  : std::max(before.Right, now.Right);
        return Rect{s.Area.Left + left, s.Area.Top, s.Area.Left + right, s.Area.Bottom};
    }

    // Repaints the damage in full and, of the images in `changed`, what changed in them.
    void Paint(const std::vector<Image*>& images, Pixel background, const Rect& changed) {
        std::erase_if(shown, [&](const auto& entry) {
            return std::find(images.begin(), images.end(), entry.first) == images.end();
        });
        std::vector<Rect> areas;
        areas.reserve(images.size());
        for (const Image* image : images) {
            const Bitmap& picture = image->Picture();
            const std::int32_t w = std::min(image->Width(), picture.Width());
            const std::int32_t h = std::min(image->Height(), picture.Height());
            const Rect area = w > 0 && h > 0 ? image->BoundsRect() : Rect{};
            const Rect shownArea =
                w > 0 && h > 0 ? Rect{area.Left, area.Top, area.Left + w, area.Top + h} : Rect{};
            areas.push_back(shownArea);
            const auto it = shown.find(image);
            if (it != shown.end() && it->second.Valid && it->second.Area != shownArea)
                AddDamage(it->second.Area);
        }
        std::vector<Rect> touched;
        touched.swap(damage);

        std::vector<Rect> uncovered = touched;
        for (const Rect& area : areas) {
            if (area.Empty()) continue;
            std::vector<Rect> rest;
            for (const Rect& b : uncovered) Subtract(b, area, rest);
            uncovered.swap(rest);
        }
        for (const Rect& b : uncovered) Fill(b, background);

        for (std::size_t i = 0; i < images.size(); ++i) {
            const Image* image = images[i];
            const Rect& area = areas[i];
            Shown& s = shown[image];
            if (area.Empty()) {
                s = Shown{};
                s.Valid = true;
                continue;
            }
            const bool whole = !s.Valid || s.Area != area ||
                               std::any_of(touched.begin(), touched.end(),
                                           [&](const Rect& t) { return Intersects(t, area); });
            if (whole) {
                PutWhole(s, image->Picture(), area);
                touched.push_back(area);
            } else if (Intersects(area, changed)) {
                const Rect sent = PutChanged(s, image->Picture());
                if (!sent.Empty()) touched.push_back(sent);
            }
        }
    }
};

Form::Form() : impl_(std::make_unique<Impl>()) {
    impl_->placement.Owner = this;
}

Form::~Form() {
    destroyed_ = true;
    DeleteOwnedImages();
}

bool Form::HandleAllocated() const {
    return impl_->handle != 0;
}

// The form takes the hack's window as its own; nothing is created.
WindowHandle Form::Handle() {
    if (impl_->handle == 0) {
        if (destroyed_) throw Exception("Window was destroyed");
        const x11::Connection& c = x11::Conn();
        if (c.Dpy == nullptr) throw Exception("Not connected to an X server");
        CreateParamsRec p;
        CreateParams(p);
        impl_->handle = c.Win;
        impl_->generation = c.Generation;
        impl_->gc = XCreateGC(c.Dpy, c.Win, 0, nullptr);
        Placement& placed = impl_->placement;
        placed.Whole = c.WholeWindow;
        if (!placed.Whole) {
            placed.Area = Rect{c.AreaLeft, c.AreaTop, c.AreaLeft + c.AreaWidth, c.AreaTop + c.AreaHeight};
            impl_->dx = c.AreaLeft;
            impl_->dy = c.AreaTop;
            // Nothing of this form's reaches a neighbouring monitor or a gap, whatever it is given.
            XRectangle clip{0, 0, checked::Narrow<unsigned short>(c.AreaWidth),
                            checked::Narrow<unsigned short>(c.AreaHeight)};
            XSetClipRectangles(c.Dpy, impl_->gc, c.AreaLeft, c.AreaTop, &clip, 1, YXBanded);
        }
        Placed().push_back(&placed);
        HandleCreated();
    }
    return impl_->handle;
}

// The window's geometry is the daemon's (or the window manager's): only recorded.
void Form::PlaceWindow(const Rect&) {}

void Form::SetClientSize(std::int32_t width, std::int32_t height) {
    SetBounds(left_, top_, Scale(width), Scale(height));
}

// No frame: the client area is the bounds given. The worker reads the width while it runs;
// nothing changes it until the worker has ended.
Rect Form::ClientArea() {
    Handle();
    return Rect{0, 0, width_, height_};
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
    impl_->shown.clear();
    const x11::Connection& c = x11::Conn();
    const Placement& p = impl_->placement;
    impl_->AddDamage(p.Whole ? Rect{0, 0, c.Width, c.Height}
                             : Rect{0, 0, p.Area.Right - p.Area.Left, p.Area.Bottom - p.Area.Top});
    InvalidateClientRect(Rect{}, true);
}

void Form::HideWindow() {
    visible_ = false;
}

void Form::RunModalLoop() {
    throw Exception("The X11 program has no dialogs");
}

void Form::InvalidateClientRect(const Rect& r, bool now) {
    if (!now) {
        impl_->AddDamage(r);
        return;
    }
    ++repaints_;
    if (!visible_ || !impl_->Live()) return;
    impl_->Paint(images_, color_, r);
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
