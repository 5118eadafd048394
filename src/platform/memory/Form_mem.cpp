// In-memory forms for native tests: a form is a client size and the events a test raises.
// The modal loop runs the input a test queued, one piece at a time, the way the Win32 loop
// dispatches messages.
#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "platform/Application.h"
#include "base/Errors.h"
#include "platform/Form.h"
#include "platform/Image.h"
#include "platform/memory/InMemory.h"

namespace plat {

namespace {
WindowHandle g_nextHandle = 0x20000;
std::deque<std::function<void(Form&)>> g_modalInput;
}  // namespace

struct Form::Impl {
    WindowHandle handle = 0;
    CreateParamsRec params;  // as the window was "created"
};

struct FormAccess {
    static const CreateParamsRec& Params(const Form& f) { return f.impl_->params; }
};

namespace mem {
void SetModalInput(std::vector<std::function<void(Form&)>> input) {
    g_modalInput.assign(std::make_move_iterator(input.begin()), std::make_move_iterator(input.end()));
}
const CreateParamsRec& LastCreateParams(const Form& form) {
    return FormAccess::Params(form);
}
}  // namespace mem

Form::Form() : impl_(std::make_unique<Impl>()) {}

Form::~Form() {
    destroyed_ = true;
    DeleteOwnedImages();
}

bool Form::HandleAllocated() const {
    return impl_->handle != 0;
}

WindowHandle Form::Handle() {
    if (impl_->handle == 0) {
        if (destroyed_) throw Exception("Window was destroyed");
        CreateParamsRec p;
        CreateParams(p);
        impl_->params = p;
        impl_->handle = g_nextHandle;
        g_nextHandle += 4;
        HandleCreated();
    }
    return impl_->handle;
}

void Form::PlaceWindow(const Rect&) {}

// No frame here: the client area is the whole window.
void Form::SetClientSize(std::int32_t width, std::int32_t height) {
    SetBounds(left_, top_, Scale(width), Scale(height));
}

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
}

void Form::HideWindow() {
    visible_ = false;
}

void Form::RunModalLoop() {
    // Where the Win32 loop would wait for more input, this one ends when the queue is empty.
    while (modalResult_ == mr::kNone && impl_->handle != 0 && !g_modalInput.empty()) {
        const std::function<void(Form&)> input = std::move(g_modalInput.front());
        g_modalInput.pop_front();
        input(*this);
        CloseQueryModal();
    }
    g_modalInput.clear();  // no input reaches a later dialog
}

void Form::InvalidateClientRect(const Rect&, bool now) {
    if (now) ++repaints_;
}

std::intptr_t Form::Perform(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    Message m{message, wParam, lParam, 0};
    if (PerformOwn(m)) return m.Result;
    // What the form leaves alone goes on to the system's default handling.
    mem::Log().Calls.push_back("DefWindowProc(" + std::to_string(message) + "," + std::to_string(wParam) +
                               ")");
    return 0;
}

void Form::DestroyHandle() {
    RunDestroy();
    impl_->handle = 0;
}

bool DispatchToControl(WindowHandle, Message&) {
    return false;
}
void BindControl(WindowHandle, Control*) {}

}  // namespace plat
