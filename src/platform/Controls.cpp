// The controls' own state and events; the window-system half pushes the state into the
// system windows and turns their notifications back into state changes and events.
#include "platform/Controls.h"

#include <algorithm>

#include "platform/Application.h"
#include "base/Checked.h"
#include "base/ScopedFlag.h"

namespace plat {

namespace {

void Fire(const NotifyEvent& event, WinControl& sender) {
    if (event) event(sender);
}

std::int32_t Clamp(std::int32_t v, std::int32_t lo, std::int32_t hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

}  // namespace

// ---- WinControl ----

WinControl::WinControl(Form* owner, GroupBox* parent) : owner_(owner), parent_(parent) {
    if (owner_ == nullptr) throw Exception("A control needs an owner form");
    font_ = parent_ != nullptr ? parent_->Font() : owner_->Font;
    // Registered without creating a window: the derived class is not built yet. The form
    // creates the window with its own; a control made later calls CreateWindowHandle.
    owner_->AddControl(this);
}

WinControl::~WinControl() {
    // Labels that name this control forget it first, or they would keep a dangling pointer. The
    // owner is used here too, so the form must still be alive.
    for (Control* c : owner_->Controls()) {
        if (auto* w = dynamic_cast<WinControl*>(c); w != nullptr && w->labelFor_ == this) w->labelFor_ = nullptr;
    }
    DestroyWindowHandle();
    owner_->RemoveControl(this);
}

std::int32_t WinControl::Scaled(std::int32_t v) const {
    return owner_->Scale(v);
}

// One past the highest number among controls with the same parent box, where controls directly on
// the form share a null parent. Siblings at 0, 1 and 4 give 5: gaps are not filled, and negative
// numbers are passed over because next starts at 0.
void WinControl::AppendToTabOrder() {
    int next = 0;
    for (Control* c : owner_->Controls()) {
        auto* w = dynamic_cast<WinControl*>(c);
        if (w != nullptr && w != this && w->parent_ == parent_ && w->tabOrder_ >= next) {
            next = checked::Add(w->tabOrder_, 1);
        }
    }
    tabOrder_ = next;
}

void WinControl::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    // Checked before any field is written, so a refused size leaves the old bounds whole.
    if (width < 0 || height < 0) throw ERangeError();
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    SysSetBounds();
}

void WinControl::SetVisible(bool visible) {
    visible_ = visible;
    SysSetVisible();
}

void WinControl::SetEnabled(bool enabled) {
    enabled_ = enabled;
    SysSetEnabled();
}

void WinControl::SetTabOrder(int order) {
    tabOrder_ = order;
    PlaceInTabOrder();
}

void WinControl::SetTabStop(bool on) {
    tabStop_ = on;
    // A control without a place, marked by a negative number, goes to the end when it first
    // becomes a stop. One that has a place keeps it, also when the stop is turned off and on
    // again.
    if (on && tabOrder_ < 0) {
        AppendToTabOrder();
        PlaceInTabOrder();
    }
    SysSetTabStop();
}

void WinControl::SetFont(const FontInfo& font) {
    font_ = font;
    SysSetFont();
}

void WinControl::SetText(const std::string& text) {
    text_ = text;
    // The flag covers only the push to the window; it has dropped again by the time Edit::SetText
    // fires OnChange.
    const ScopedFlag setting(settingText_);
    SysSetText();
}

void WinControl::CreateParams(ControlParams& params) {
    // Assigned, not added: an override must call this first and then add its own bits, or they
    // would be lost.
    params.Style = style::kChild | style::kClipSiblings;
    if (visible_) params.Style |= style::kVisible;
    if (!enabled_) params.Style |= style::kDisabled;
    if (tabStop_) params.Style |= style::kTabStop;
}

bool WinControl::HandleParentNotify(Message& m) {
    return Notify(m);
}

void WinControl::ApplyDpi() {
    // Runs before the two pushes, so bounds or a font changed by the hook reach the window in the
    // same call.
    DpiChanged();
    SysSetBounds();
    SysSetFont();
}

// ---- TrackBar ----

TrackBar::TrackBar(Form* owner, GroupBox* parent) : WinControl(owner, parent) {
    // The constructors set fields directly instead of calling the setters, which would push to a
    // window that does not exist yet.
    tabStop_ = true;
    AppendToTabOrder();
    width_ = 150;
    height_ = 45;
}

void TrackBar::CreateParams(ControlParams& params) {
    WinControl::CreateParams(params);
    params.ClassName = "msctls_trackbar32";
    params.Style |= cs::kTbsAutoTicks | cs::kTbsTop;
}

void TrackBar::SetRange(std::int32_t min, std::int32_t max) {
    if (max < min) throw ERangeError();
    min_ = min;
    max_ = max;
    SysSetRange();
    // Clamps the old position to the new range: at 8, a change from 0..10 to 0..5 moves it to 5
    // and fires OnChange. A position still in range fires nothing.
    SetPosition(position_);
}

void TrackBar::SetPosition(std::int32_t position) {
    position = Clamp(position, min_, max_);
    // The window is updated either way, but the event needs a real change. The field is stored
    // before the event, so a handler reads the new value and may set it again without looping.
    const bool changed = position != position_;
    position_ = position;
    SysSetPosition();
    if (changed) Fire(OnChange, *this);
}

void TrackBar::SetPageSize(std::int32_t page) {
    pageSize_ = page;
    // With a window, HandleCreated runs again to take up the new value; without one it is only
    // stored.
    if (HandleAllocated()) HandleCreated();
}

void TrackBar::SetFrequency(std::int32_t frequency) {
    frequency_ = frequency;
    if (HandleAllocated()) HandleCreated();
}

// ---- Edit ----

Edit::Edit(Form* owner, GroupBox* parent) : WinControl(owner, parent) {
    tabStop_ = true;
    AppendToTabOrder();
    width_ = 121;
    height_ = 21;
}

void Edit::CreateParams(ControlParams& params) {
    WinControl::CreateParams(params);
    params.ClassName = "EDIT";
    params.Style |= cs::kEsAutoHScroll;
    if (readOnly_) params.Style |= cs::kEsReadOnly;
    params.ExStyle |= style::kExClientEdge;
}

void Edit::SetText(const std::string& text) {
    WinControl::SetText(text);
    // Fires on every call, even for the same text, so a handler that always sets this edit's text
    // again would never end.
    Fire(OnChange, *this);
}

void Edit::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    SysSetReadOnly();
}

// ---- UpDown ----

UpDown::UpDown(Form* owner, GroupBox* parent) : WinControl(owner, parent) {
    AppendToTabOrder();
    width_ = 16;
    height_ = 24;
}

void UpDown::CreateParams(ControlParams& params) {
    WinControl::CreateParams(params);
    params.ClassName = "msctls_updown32";
    params.Style |= cs::kUdsSetBuddyInt | cs::kUdsAlignRight | cs::kUdsArrowKeys | cs::kUdsNoThousands;
}

void UpDown::SetRange(std::int32_t min, std::int32_t max) {
    if (max < min) throw ERangeError();
    min_ = min;
    max_ = max;
    // Clamped without an event from here, unlike TrackBar::SetRange: at 80, a new range of 0..50
    // leaves 50.
    position_ = Clamp(Position(), min_, max_);
    SysSetRange();
}

void UpDown::SetPosition(std::int32_t position) {
    position_ = Clamp(position, min_, max_);
    SysSetPosition();
}

void UpDown::SetAssociate(Edit* edit) {
    associate_ = edit;
    // Null only drops the association; the bounds stay where they were.
    if (edit == nullptr) return;
    // Against the edit's right edge, as tall as the edit; the edit keeps its width.
    SetBounds(checked::Add(edit->Left(), edit->Width()), edit->Top(), width_, edit->Height());
    SysAttach();
    // Last, so that the edit starts out showing the current position; this also fires the edit's
    // OnChange.
    edit->SetText(std::to_string(Position()));
}

void UpDown::Click(bool up) {
    Guarded([&] {
        const std::int32_t current = Position();
        const std::int32_t next = Clamp(up ? checked::Add(current, 1) : checked::Sub(current, 1), min_, max_);
        // At the end of the range nothing is written: with a maximum of 10, up from 10 gives 11,
        // clamped back to 10.
        if (next == current) return;
        SetPosition(next);  // which writes the buddy, as the system control does
    });
}

// ---- CheckBox ----

CheckBox::CheckBox(Form* owner, GroupBox* parent) : WinControl(owner, parent) {
    tabStop_ = true;
    AppendToTabOrder();
    width_ = 97;
    height_ = 17;
}

void CheckBox::CreateParams(ControlParams& params) {
    WinControl::CreateParams(params);
    params.ClassName = "BUTTON";
    params.Style |= cs::kBsAutoCheckBox;
}

void CheckBox::SetChecked(bool checked) {
    // Setting the same state is silent, which also ends a handler that sets it again. A real
    // change fires OnClick even when it comes from code and not from a click.
    if (checked == checked_) return;
    checked_ = checked;
    SysSetChecked();
    Fire(OnClick, *this);
}

void CheckBox::Click() {
    Guarded([&] { SetChecked(!checked_); });
}

// ---- Label ----

Label::Label(Form* owner, GroupBox* parent) : WinControl(owner, parent) {
    width_ = 65;
    height_ = 13;
}

void Label::CreateParams(ControlParams& params) {
    WinControl::CreateParams(params);
    params.ClassName = "STATIC";
    params.Style |= cs::kSsNoPrefix | cs::kSsNotify;
    if (rightJustify_) params.Style |= cs::kSsRight;
}

void Label::SetText(const std::string& text) {
    // Stored first, because AdjustSize measures the stored text; SetFont keeps the same order for
    // the font.
    WinControl::SetText(text);
    AdjustSize();
}

void Label::SetFont(const FontInfo& font) {
    WinControl::SetFont(font);
    AdjustSize();
}

void Label::SetLabelFor(WinControl* control) {
    // The control must share both the form and the parent box; null passes and clears the link.
    if (control != nullptr && (control->OwnerForm() != owner_ || control->ParentBox() != parent_))
        throw Exception("A label names a control beside it");
    labelFor_ = control;
    PlaceInTabOrder();
}

void Label::SetAutoSize(bool on) {
    autoSize_ = on;
    AdjustSize();
}

void Label::SetRightJustify(bool on) {
    // Only stored: CreateParams turns it into a style bit, so choose before the window is created.
    // AdjustSize follows it from its next call.
    rightJustify_ = on;
}

void Label::AdjustSize() {
    if (!autoSize_) return;
    const TextSize size = MeasureText(*owner_, font_, text_);
    std::int32_t left = left_;
    // Keeps the right edge in place: left 100 and width 65 with a text 40 wide give a new left of
    // 125.
    if (rightJustify_) left = checked::Sub(checked::Add(left_, width_), size.Width);
    SetBounds(left, top_, size.Width, size.Height);
}

void Label::PerformMouseEnter() {
    // Enter and leave alternate, so repeated reports while the mouse stays inside fire one event.
    // The flag changes before the handler runs, so a report arriving during it is ignored as well.
    if (mouseInside_) return;
    mouseInside_ = true;
    Guarded([&] { Fire(OnMouseEnter, *this); });
}

void Label::PerformMouseLeave() {
    if (!mouseInside_) return;
    mouseInside_ = false;
    Guarded([&] { Fire(OnMouseLeave, *this); });
}

void Label::PerformClick() {
    Guarded([&] { Fire(OnClick, *this); });
}

bool Label::PerformKeyDown(std::uint16_t key) {
    // True tells the caller that the key was used up. A label that is no tab stop leaves Return
    // and Space alone.
    if (!tabStop_ || (key != vk::kReturn && key != vk::kSpace)) return false;
    PerformClick();
    return true;
}

// ---- Button ----

Button::Button(Form* owner, GroupBox* parent) : WinControl(owner, parent) {
    tabStop_ = true;
    AppendToTabOrder();
    width_ = 75;
    height_ = 25;
}

void Button::CreateParams(ControlParams& params) {
    WinControl::CreateParams(params);
    params.ClassName = "BUTTON";
    params.Style |= default_ ? cs::kBsDefPushButton : cs::kBsPushButton;
    // The Windows dialog manager reports Enter as the OK id and Escape as the Cancel id. A button
    // marked as both gets only the OK id.
    if (default_) {
        params.Id = cs::kIdOk;
    } else if (cancel_) {
        params.Id = cs::kIdCancel;
    }
}

void Button::Click() {
    Guarded([&] { Fire(OnClick, *this); });
}

// ---- GroupBox ----

GroupBox::GroupBox(Form* owner, GroupBox* parent) : WinControl(owner, parent) {
    AppendToTabOrder();
    width_ = 185;
    height_ = 105;
}

void GroupBox::CreateParams(ControlParams& params) {
    WinControl::CreateParams(params);
    params.ClassName = "BUTTON";
    // Clipping the children keeps the box from painting over the controls inside it.
    params.Style |= cs::kBsGroupBox | style::kClipChildren;
    // Tab and the arrow keys of the dialog manager step into the box's children.
    params.ExStyle |= style::kExControlParent;
}

// ---- IconImage ----

IconImage::IconImage(Form* owner, GroupBox* parent) : WinControl(owner, parent) {
    width_ = 32;
    height_ = 32;
}

void IconImage::CreateParams(ControlParams& params) {
    WinControl::CreateParams(params);
    params.ClassName = "STATIC";
    params.Style |= cs::kSsIcon | cs::kSsCenterImage;
}

void IconImage::ShowApplicationIcon() {
    // Remembered, so that HandleCreated can show the icon once a window exists, and again if the
    // window is made anew.
    showIcon_ = true;
    SysShowIcon();
}

void IconImage::HandleCreated() {
    if (showIcon_) SysShowIcon();
}

}  // namespace plat
