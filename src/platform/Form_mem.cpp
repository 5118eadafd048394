// In-memory forms for native tests: a form is a client size and the events a test raises.
#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/Image.h"
#include "platform/Thread.h"

#include <functional>

namespace plat {

namespace {
// Simulates forms without a window system: handles are just numbers, and sizes and states are
// plain members. Handle still follows the real sequence of CreateParams, a handle, then
// HandleCreated, so creation hooks can be tested. ShowModal has no message loop; it calls
// g_modalDriver once, and that driver plays the user by setting a result or raising events.
WindowHandle g_nextHandle = 0x20000;
std::function<void(Form&)> g_modalDriver;
} // namespace

namespace mem {
// Native tests act on a modal form through this: called once ShowModal has shown it.
void SetModalDriver(std::function<void(Form&)> driver) { g_modalDriver = std::move(driver); }
} // namespace mem

Form::Form() = default;

Form::~Form() { DeleteOwnedImages(); }

WindowHandle Form::Handle() {
    if (handle_ == 0) {
        CreateParamsRec p;
        CreateParams(p);
        lastParams_ = p;
        // Assigned before HandleCreated, so a child that asks for this form's handle gets it
        // instead of starting a second creation.
        handle_ = g_nextHandle;
        g_nextHandle += 4;
        HandleCreated();
    }
    return handle_;
}

void Form::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
}

void Form::SetClientSize(std::int32_t width, std::int32_t height) {
    // Scaled like a design size, so 100 at 144 dpi becomes 150 when ScaleByDpi is on.
    fakeClientW_ = Scale(width);
    fakeClientH_ = Scale(height);
    width_ = fakeClientW_;
    height_ = fakeClientH_;
}

void Form::SetFakeClientSize(std::int32_t width, std::int32_t height) {
    fakeClientW_ = width;
    fakeClientH_ = height;
}

std::int32_t Form::ClientWidth() {
    Handle();
    // Zero means that no client size was set, and the outer width stands in for it.
    return fakeClientW_ != 0 ? fakeClientW_ : width_;
}

std::int32_t Form::ClientHeight() {
    Handle();
    return fakeClientH_ != 0 ? fakeClientH_ : height_;
}

void Form::SetCaption(const std::string& caption) { caption_ = caption; }
void Form::SetWindowState(WindowState s) { windowState_ = s; }
void Form::SetColor(Pixel c) { color_ = c; }
void Form::SetImeMode(ImeMode m) { imeMode_ = m; }

void Form::Show() {
    Handle();
    CallDoShow();
    visible_ = true;
}

void Form::HideWindow() { visible_ = false; }

int Form::ShowModal() {
    modalResult_ = mr::kNone;
    modal_ = true;
    Show();
    // Without a driver the result stays kNone, so the close handler is not called and ShowModal
    // returns at once.
    if (g_modalDriver) g_modalDriver(*this);
    modal_ = false;
    if (modalResult_ != mr::kNone) {
        CloseAction action = CloseAction::Hide;
        Guarded([&] { DoClose(action); });
    }
    visible_ = false;
    return modalResult_;
}

void Form::InvalidateClientRect(const Rect&, bool now) {
    // Nothing is drawn; only requests for an immediate repaint are counted.
    if (now) ++repaints_;
}

std::intptr_t Form::Perform(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    Message m{message, wParam, lParam, 0};
    bool handled = false;
    Guarded([&] { handled = WndProc(m); });
    // A result written by a hook that then returned false is ignored.
    return handled ? m.Result : 0;
}

void Form::DestroyHandle() {
    CallDoDestroy();
    handle_ = 0;
}

bool DispatchToControl(WindowHandle, Message&) { return false; }
void BindControl(WindowHandle, Control*) {}

} // namespace plat
