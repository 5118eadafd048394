// The parts of the form that do not depend on the window system.
#include "platform/Form.h"

#include <algorithm>

#include "platform/Application.h"
#include "base/Checked.h"
#include "base/Errors.h"
#include "platform/Image.h"
#include "base/ScopedFlag.h"

namespace plat {

// Carries the portable behaviour of a form: DPI scaling, bounds, closing, modal showing, creation
// parameters and the lists of images and controls. Changes are recorded in the members first and
// then passed to the window system through calls such as PlaceWindow and HideWindow. Events enter
// through the Perform and Run methods, which call the virtual Do handlers inside Guarded. Modal
// showing rests on modal_ and modalResult_: Close only sets a result while modal_ is on, and
// CloseQueryModal then lets the close handler accept or refuse it.
std::int32_t Form::Scale(std::int32_t designPixels) const {
    if (!scaleByDpi_) return designPixels;
    const int dpi = Dpi();
    // Round half away from zero, as a designer expects 1.5 px to become 2.
    const std::int64_t scaled = std::int64_t{designPixels} * dpi;
    // Division truncates towards zero, so the 48 must carry the sign of the product. At 144 dpi, 1
    // gives (144 + 48) / 96 = 2 and -1 gives (-144 - 48) / 96 = -2.
    return static_cast<std::int32_t>(scaled >= 0 ? (scaled + 48) / 96 : (scaled - 48) / 96);
}

int Form::Dpi() const {
    return dpi_ != 0 ? dpi_ : SystemDpi();
}

void Form::SetDpi(int dpi) {
    if (dpi <= 0) throw ERangeError();
    dpi_ = dpi;
}

void Form::SetPixelScale(std::int32_t k) {
    // ClientWidth and ClientHeight divide by this value, so zero must never be stored.
    if (k < 1) throw ERangeError();
    pixelScale_ = k;
    // ClientWidth would create the window, so a form without one is left alone. The rectangle is
    // already in the new units.
    if (HandleAllocated()) InvalidateClientRect(Rect{0, 0, ClientWidth(), ClientHeight()}, false);
}

void Form::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    // Raises before anything changes: refused bounds leave the old ones.
    const Rect bounds{left, top, checked::Add(left, width), checked::Add(top, height)};
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    PlaceWindow(bounds);
}

std::int32_t Form::ClientWidth() {
    // A partial unit is dropped: 1001 pixels at a scale of 2 count as 500 units.
    return ClientArea().Right / pixelScale_;
}

std::int32_t Form::ClientHeight() {
    return ClientArea().Bottom / pixelScale_;
}

int Form::ShowModal() {
    // A result left from an earlier showing would end the modal loop at once.
    modalResult_ = mr::kNone;
    const ScopedFlag modal(modal_);
    Show();
    RunModalLoop();
    HideWindow();
    visible_ = false;
    return modalResult_;
}

bool Form::PerformOwn(Message& m) {
    bool handled = false;
    // If WndProc throws, the assignment is skipped and the message counts as unhandled.
    Guarded([&] { handled = WndProc(m); });
    return handled;
}

void Form::Free(Form* form) {
    if (form == nullptr) return;
    // Must come before delete: the destroy handler is virtual, and a derived form's version can
    // only run while the object is still whole.
    form->DestroyHandle();
    delete form;
}

void Form::DeleteOwnedImages() {
    // Walks a copy, so images_ may change while images are being detached.
    for (Image* image : std::vector<Image*>(images_)) {
        image->DetachFromOwner();
        delete image;
    }
    images_.clear();
}

void Form::Close() {
    if (modal_) {
        // A result that is already set is kept, so closing after kOk still reports kOk.
        if (modalResult_ == mr::kNone) modalResult_ = mr::kCancel;
        return;
    }
    const bool isMain = Application::Instance().MainForm() == this;
    CloseAction action = isMain ? CloseAction::Free : CloseAction::Hide;
    // The handler receives the action by reference and may replace the default.
    Guarded([&] { DoClose(action); });
    if (action == CloseAction::None) return;
    if (isMain) {
        Application::Instance().Terminate();
    } else {
        HideWindow();
    }
}

void Form::CloseQueryModal() {
    if (modalResult_ == mr::kNone) return;
    CloseAction action = CloseAction::Hide;
    Guarded([&] { DoClose(action); });
    // Clearing the result is what keeps the modal loop running after a refusal.
    if (action == CloseAction::None) modalResult_ = mr::kNone;
}

void Form::CreateParams(CreateParamsRec& params) {
    params.Caption = caption_;
    params.X = left_;
    params.Y = top_;
    params.Width = width_;
    params.Height = height_;
    if (borderStyle_ == BorderStyle::None) {
        params.Style = style::kPopup;
    } else {
        // No system menu, so no border icons at all; a single fixed border.
        params.Style = style::kPopup | style::kCaption | style::kClipChildren;
        params.ExStyle = style::kExDlgModalFrame;
    }
    params.WndParent = Application::Instance().Handle();
    params.WindowClassStyle = style::kClassVRedraw | style::kClassHRedraw | style::kClassDblClks;
}

bool Form::WndProc(Message&) {
    return false;
}

void Form::HandleCreated() {
    for (Control* c : controls_) c->CreateWindowHandle();
}

void Form::InsertImage(Image* image) {
    // The order of insertion is the painting order. A duplicate would be deleted twice by
    // DeleteOwnedImages.
    if (std::find(images_.begin(), images_.end(), image) == images_.end()) images_.push_back(image);
}

void Form::RemoveImage(Image* image) {
    std::erase(images_, image);
}

void Form::AddControl(Control* control) {
    // A control listed twice would have its window created twice by HandleCreated.
    if (std::find(controls_.begin(), controls_.end(), control) == controls_.end())
        controls_.push_back(control);
}

void Form::RemoveControl(Control* control) {
    std::erase(controls_, control);
}

void Form::PerformKeyDown(std::uint16_t key, ShiftState shift) {
    // The handler gets a reference to this method's own copy of key, so changes to it do not reach
    // the caller.
    Guarded([&] { DoKeyDown(key, shift); });
}

void Form::PerformMouseDown(MouseButton button, ShiftState shift, std::int32_t x, std::int32_t y) {
    Guarded([&] { DoMouseDown(button, shift, x, y); });
}

void Form::PerformMouseMove(ShiftState shift, std::int32_t x, std::int32_t y) {
    Guarded([&] { DoMouseMove(shift, x, y); });
}

void Form::PerformDpiChanged(int dpi, const Rect& suggested) {
    Guarded([&] { DoDpiChanged(dpi, suggested); });
}

void Form::RunCreate() {
    Guarded([&] { DoCreate(); });
}

void Form::RunShow() {
    Guarded([&] { DoShow(); });
}

void Form::RunDestroy() {
    if (destroyed_) return;
    // Set before the handler runs, so a handler that leads back here does not start a second run.
    destroyed_ = true;
    Guarded([&] { DoDestroy(); });
}

}  // namespace plat
