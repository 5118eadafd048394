// In-memory controls for native tests: the state lives in the control objects alone; a
// "window" is a handle number and the parameters it would have been created with.
#include "base/Checked.h"
#include "platform/Controls.h"
#include "platform/memory/InMemory.h"

namespace plat {

namespace {
WindowHandle g_nextControlHandle = 0x40000;
}  // namespace

mem::SystemLook& mem::Look() {
    static SystemLook look;
    return look;
}

Pixel ButtonFaceColor() {
    return Rgb(0xF0, 0xF0, 0xF0);
}

Pixel LinkColor() {
    return mem::Look().Link;
}

bool HighContrast() {
    return mem::Look().HighContrast;
}

TextSize MeasureText(const Form&, const FontInfo&, const std::string& text) {
    // A stand-in for the font's metrics: 6 px per ASCII character, 11 px per other one.
    std::int32_t width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            width = checked::Add(width, 6);
        } else if (c >= 0xC0) {
            width = checked::Add(width, 11);
        }
    }
    return TextSize{width, 13};
}

void WinControl::CreateWindowHandle() {
    if (handle_ != 0) return;
    if (parent_ != nullptr) {
        parent_->CreateWindowHandle();
        if (!parent_->HandleAllocated()) return;
    } else if (!owner_->HandleAllocated()) {
        return;
    }
    ControlParams p;
    CreateParams(p);
    lastParams_ = p;
    handle_ = g_nextControlHandle;
    g_nextControlHandle += 4;
    HandleCreated();
}

void WinControl::DestroyWindowHandle() noexcept {
    handle_ = 0;
}
bool WinControl::SubclassMessage(Message&) {
    return false;
}
bool WinControl::Notify(Message&) {
    return false;
}
void WinControl::SysSetText() {}
void WinControl::SysSetBounds() {}
void WinControl::SysSetFont() {}
void WinControl::SysSetVisible() {}
void WinControl::SysSetEnabled() {}
void WinControl::SysSetTabStop() {}
void WinControl::PlaceInTabOrder() {}

void TrackBar::HandleCreated() {}
bool TrackBar::Notify(Message&) {
    return false;
}
void TrackBar::SysSetRange() {}
void TrackBar::SysSetPosition() {}

bool Edit::Notify(Message&) {
    return false;
}
void Edit::SysSetReadOnly() {}

void UpDown::HandleCreated() {}
std::int32_t UpDown::Position() const {
    return position_;
}
void UpDown::SysSetRange() {}
void UpDown::SysSetPosition() {
    // As the system control with UDS_SETBUDDYINT: the (clamped) position goes into the buddy.
    if (handle_ == 0 || associate_ == nullptr || !associate_->HandleAllocated()) return;
    associate_->SetText(std::to_string(position_));
}
void UpDown::SysAttach() {}

void CheckBox::HandleCreated() {}
bool CheckBox::Notify(Message&) {
    return false;
}
void CheckBox::SysSetChecked() {}

bool Label::SubclassMessage(Message&) {
    return false;
}
bool Label::Notify(Message&) {
    return false;
}

bool Button::Notify(Message&) {
    return false;
}

bool GroupBox::SubclassMessage(Message&) {
    return false;
}

struct IconImage::SysIcon {};
void IconImage::SysIconDelete::operator()(SysIcon* icon) const noexcept {
    delete icon;
}

IconImage::~IconImage() = default;
void IconImage::SysShowIcon() {}

}  // namespace plat
