// The Wayland half of the form: it draws on an output's surface, which the host makes and
// keeps black, through one of two presenters: at an integer scale each image is a sub-surface
// of its own (StripPresenter.h), at a fractional one the form draws on the output's surface
// itself (CanvasPresenter.h). Bounds, client size and pointer positions are in the surface's
// logical units; the pixel scale is the buffer scale, each unit drawn as k × k buffer pixels.

#include <memory>
#include <vector>

#include "base/Checked.h"
#include "platform/OutputScale.h"
#include "base/Errors.h"
#include "platform/Form.h"
#include "platform/Image.h"
#include "platform/wayland/CanvasPresenter.h"
#include "platform/wayland/StripPresenter.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandHost.h"

namespace plat {

struct Form::Impl {
    WindowHandle handle = 0;
    wl::OutputId output = 0;
    unsigned generation = 0;
    wl::StripPresenter strips;
    std::unique_ptr<wl::CanvasPresenter> canvas;  // an output at a fractional scale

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
            strips.Forget();
            if (canvas) canvas->Forget();
        }
        strips.Clear();
        // Black again before its buffers go, for whatever the surface shows next.
        if (canvas && c.Display != nullptr && c.Generation == generation) wl::ShowBlack(output);
        canvas.reset();
        if (handle != 0 && c.Display != nullptr && c.Generation == generation) wl::AttachForm(output, nullptr);
    }

    // Repaints the images that meet `changed` (all of them when `all`).
    void Paint(const std::vector<Image*>& images, std::int32_t k, const Rect& changed, bool all) {
        wl::Output* o = Surface();
        if (o == nullptr) return;
        const std::int32_t scale120 = Scale120Of(o->Facts);
        bool commit = false;
        if (IsFractional(scale120)) {
            const std::int32_t width = PixelsOf(o->Width, scale120);
            const std::int32_t height = PixelsOf(o->Height, scale120);
            if (!canvas || canvas->Width() != width || canvas->Height() != height) {
                canvas = std::make_unique<wl::CanvasPresenter>(width, height);
            }
            commit = canvas->Paint(*o, images, k);
        } else {
            commit = strips.Paint(*o, images, k, changed, all);
        }
        // One commit per round of the loop shows the whole step.
        if (commit) wl::CommitLater(output);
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
