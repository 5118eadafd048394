#pragma once
// Windowed controls of our component layer: track bar, up-down, check box, edit, label,
// push button, group box and an icon image. A control keeps its state itself, so it can be
// set up before any system window exists; the owner form creates the windows once its own
// window exists (Form::AddControl / Form::HandleCreated) and hands each control the
// notifications its window sends. Positions, sizes and fonts are given at 96 dpi and scaled
// with the owner form's Scale. Win32 half in Controls_win.cpp, in-memory in Controls_mem.cpp.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Form.h"

namespace plat {

class GroupBox;
class Edit;
class WinControl;

using NotifyEvent = std::function<void(WinControl& sender)>;

// The system's button-face colour, for dialog backgrounds.
[[nodiscard]] Pixel ButtonFaceColor();
// The system's colour for links (hot-tracked items), which a high-contrast theme sets to one
// that stands out from its button face.
[[nodiscard]] Pixel LinkColor();
// Whether a high-contrast theme is on, where colours of the program's own choosing may be
// illegible and the system's are the ones to use.
[[nodiscard]] bool HighContrast();

// Control styles the controls are created with, by their Win32 values (a derived control
// may add some in its CreateParams without seeing the Win32 headers); the window styles they
// share with forms are in plat::style.
namespace cs {
constexpr std::uint32_t kEsRight = 0x0002;
constexpr std::uint32_t kEsAutoHScroll = 0x0080;
constexpr std::uint32_t kEsReadOnly = 0x0800;
constexpr std::uint32_t kBsPushButton = 0x0000;
constexpr std::uint32_t kBsDefPushButton = 0x0001;
constexpr std::uint32_t kBsAutoCheckBox = 0x0003;
constexpr std::uint32_t kBsGroupBox = 0x0007;
constexpr std::uint32_t kSsRight = 0x0002;
constexpr std::uint32_t kSsIcon = 0x0003;
constexpr std::uint32_t kSsNoPrefix = 0x0080;
constexpr std::uint32_t kSsNotify = 0x0100;
constexpr std::uint32_t kSsCenterImage = 0x0200;
constexpr std::uint32_t kTbsAutoTicks = 0x0001;
constexpr std::uint32_t kTbsTop = 0x0004;
constexpr std::uint32_t kUdsSetBuddyInt = 0x0002;
constexpr std::uint32_t kUdsAlignRight = 0x0004;
constexpr std::uint32_t kUdsArrowKeys = 0x0020;
constexpr std::uint32_t kUdsNoThousands = 0x0080;
constexpr std::uint16_t kIdOk = 1;
constexpr std::uint16_t kIdCancel = 2;
}  // namespace cs

// The keys a control answers itself, by their Win32 virtual-key codes.
namespace vk {
constexpr std::uint16_t kReturn = 0x0D;
constexpr std::uint16_t kSpace = 0x20;
}  // namespace vk

struct ControlParams {
    std::string ClassName;  // the system window class
    std::uint32_t Style = 0;
    std::uint32_t ExStyle = 0;
    std::uint16_t Id = 0;  // 0: a unique id is chosen
};

class WinControl : public Control {
public:
    // owner: the form that owns the control and creates its window; parent: a group box of
    // that form, or nullptr for the form itself. Registers with the owner.
    WinControl(Form* owner, GroupBox* parent);
    ~WinControl() override;
    WinControl(const WinControl&) = delete;
    WinControl& operator=(const WinControl&) = delete;

    [[nodiscard]] Form* OwnerForm() const { return owner_; }
    [[nodiscard]] GroupBox* ParentBox() const { return parent_; }

    // In 96-dpi pixels, relative to the parent's client area.
    void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
    [[nodiscard]] std::int32_t Left() const { return left_; }
    [[nodiscard]] std::int32_t Top() const { return top_; }
    [[nodiscard]] std::int32_t Width() const { return width_; }
    [[nodiscard]] std::int32_t Height() const { return height_; }

    void SetVisible(bool visible);
    [[nodiscard]] bool Visible() const { return visible_; }
    void SetEnabled(bool enabled);
    [[nodiscard]] bool Enabled() const { return enabled_; }
    // Place in the tab order among the siblings (lower first); -1: outside it. New controls
    // that can take the focus are appended.
    void SetTabOrder(int order);
    [[nodiscard]] int TabOrder() const { return tabOrder_; }
    // Whether Tab stops at the control; one that comes to take the focus this way and has no
    // place in the tab order yet joins its siblings' at the end.
    void SetTabStop(bool on);
    [[nodiscard]] bool TabStop() const { return tabStop_; }
    // Font height is in 96-dpi pixels (negative: character height); the colour is the text's.
    virtual void SetFont(const FontInfo& font);
    [[nodiscard]] const FontInfo& Font() const { return font_; }
    virtual void SetText(const std::string& text);
    [[nodiscard]] const std::string& Text() const { return text_; }

    std::int32_t Tag = 0;

    [[nodiscard]] bool HandleAllocated() const { return handle_ != 0; }
    void CreateWindowHandle() override;
    [[nodiscard]] WindowHandle ControlHandle() const override { return handle_; }
    bool HandleParentNotify(Message& m) override;
    void ApplyDpi() override;

    // Window-system glue, public for the layer's window procedures.
    virtual bool SubclassMessage(Message& m);
    void WindowDestroyed() { handle_ = 0; }
    [[nodiscard]] const ControlParams& LastParams() const { return lastParams_; }

protected:
    virtual void CreateParams(ControlParams& params);
    // The window exists: push the state that lives in messages rather than styles.
    virtual void HandleCreated() {}
    // The owner's DPI changed: redo what depends on it besides bounds and font.
    virtual void DpiChanged() {}
    virtual bool Notify(Message& m);
    // Scales a 96-dpi length with the owner form.
    [[nodiscard]] std::int32_t Scaled(std::int32_t v) const;
    // Gives a control that can take the focus the next place in its siblings' tab order.
    void AppendToTabOrder();
    void SysSetText();
    void SysSetBounds();
    // Keeps the window's place among its siblings: by tab order, and a label right before the
    // control it names.
    void PlaceInTabOrder();

    Form* owner_ = nullptr;
    GroupBox* parent_ = nullptr;
    WindowHandle handle_ = 0;
    std::int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    int tabOrder_ = -1;
    FontInfo font_;
    std::string text_;
    ControlParams lastParams_;
    bool tabStop_ = false;
    bool settingText_ = false;        // our own text write, not a change the user made
    WinControl* labelFor_ = nullptr;  // a label: the control it names (Label::SetLabelFor)
    // The system font the window draws with, made for the owner's DPI; held while the window
    // uses it and freed once no window does.
    std::shared_ptr<const void> sysFont_;

private:
    void SysSetFont();
    void SysSetVisible();
    void SysSetEnabled();
    void SysSetTabStop();
    void DestroyWindowHandle() noexcept;
};

// msctls_trackbar32, horizontal, ticks on top. OnChange runs on every change of the position,
// by the program or by the user (drag, keys, page clicks).
class TrackBar : public WinControl {
public:
    TrackBar(Form* owner, GroupBox* parent);
    void SetRange(std::int32_t min, std::int32_t max);
    [[nodiscard]] std::int32_t Min() const { return min_; }
    [[nodiscard]] std::int32_t Max() const { return max_; }
    void SetPosition(std::int32_t position);
    [[nodiscard]] std::int32_t Position() const { return position_; }
    void SetPageSize(std::int32_t page);
    [[nodiscard]] std::int32_t PageSize() const { return pageSize_; }
    void SetFrequency(std::int32_t frequency);
    [[nodiscard]] std::int32_t Frequency() const { return frequency_; }
    NotifyEvent OnChange;

protected:
    void CreateParams(ControlParams& params) override;
    void HandleCreated() override;
    bool Notify(Message& m) override;

private:
    void SysSetRange();
    void SysSetPosition();
    std::int32_t min_ = 0, max_ = 10, position_ = 0, pageSize_ = 2, frequency_ = 1;
};

// Single-line edit. OnChange runs once for every change of the text, typed or set.
class Edit : public WinControl {
public:
    Edit(Form* owner, GroupBox* parent);
    void SetText(const std::string& text) override;
    void SetReadOnly(bool readOnly);
    [[nodiscard]] bool ReadOnly() const { return readOnly_; }
    NotifyEvent OnChange;

protected:
    void CreateParams(ControlParams& params) override;
    bool Notify(Message& m) override;

private:
    void SysSetReadOnly();
    bool readOnly_ = false;
};

// msctls_updown32 with a buddy edit: vertical arrows, arrow keys, no wrapping. Attaching the
// edit sets the up-down against its right edge and writes the position into it; the arrows
// write every new position into it as decimal text.
class UpDown : public WinControl {
public:
    UpDown(Form* owner, GroupBox* parent);
    void SetAssociate(Edit* edit);
    [[nodiscard]] Edit* Associate() const { return associate_; }
    void SetRange(std::int32_t min, std::int32_t max);
    [[nodiscard]] std::int32_t Min() const { return min_; }
    [[nodiscard]] std::int32_t Max() const { return max_; }
    void SetPosition(std::int32_t position);
    [[nodiscard]] std::int32_t Position() const;
    // One arrow click by the user (in-memory tests; the system control does this itself).
    // Like every entry point that stands for user input, it runs the events it causes inside
    // the error-box boundary, as the window procedure does.
    void Click(bool up);

protected:
    void CreateParams(ControlParams& params) override;
    void HandleCreated() override;

private:
    void SysSetRange();
    void SysSetPosition();
    void SysAttach();
    Edit* associate_ = nullptr;
    std::int32_t min_ = 0, max_ = 100, position_ = 0;
};

// Auto check box. OnClick runs when the user clicks it and when the program changes its state.
class CheckBox : public WinControl {
public:
    CheckBox(Form* owner, GroupBox* parent);
    void SetChecked(bool checked);
    [[nodiscard]] bool Checked() const { return checked_; }
    // A click by the user (in-memory tests), inside the error-box boundary.
    void Click();
    NotifyEvent OnClick;

protected:
    void CreateParams(ControlParams& params) override;
    void HandleCreated() override;
    bool Notify(Message& m) override;

private:
    void SysSetChecked();
    bool checked_ = false;
};

// Static text that sizes itself to its text; a right-justified label keeps its right edge.
// Link labels show a hand cursor and report mouse enter, leave and click.
class Label : public WinControl {
public:
    Label(Form* owner, GroupBox* parent);
    void SetText(const std::string& text) override;
    void SetFont(const FontInfo& font) override;
    void SetAutoSize(bool on);
    void SetRightJustify(bool on);
    // Names `control`, a sibling without text of its own (an edit, a track bar, an up-down),
    // for screen readers: the label goes right before it in z-order, where the system's
    // accessibility looks for such a control's name. An invisible label still names it.
    void SetLabelFor(WinControl* control);
    [[nodiscard]] WinControl* LabelFor() const { return labelFor_; }
    void SetHandCursor(bool on) { handCursor_ = on; }
    // A link, as assistive technology sees it too: the role of a link, linked and focusable,
    // with a default action that clicks it.
    void SetLink(bool on) { link_ = on; }
    [[nodiscard]] bool Link() const { return link_; }
    [[nodiscard]] bool HandCursor() const { return handCursor_; }
    [[nodiscard]] bool MouseInside() const { return mouseInside_; }
    NotifyEvent OnClick;
    NotifyEvent OnMouseEnter;
    NotifyEvent OnMouseLeave;
    // What the mouse does, inside the error-box boundary; the window procedure calls these,
    // in-memory tests too.
    void PerformMouseEnter();
    void PerformMouseLeave();
    void PerformClick();
    // A key pressed while the label has the focus, which it can take only as a tab stop: Enter
    // and Space click it, as they press a button. True when the key was the label's.
    bool PerformKeyDown(std::uint16_t key);

    bool SubclassMessage(Message& m) override;

protected:
    void CreateParams(ControlParams& params) override;
    bool Notify(Message& m) override;
    void DpiChanged() override { AdjustSize(); }

private:
    void AdjustSize();
    void PaintWithFocusCue(Message& m);
    bool autoSize_ = false;
    bool rightJustify_ = false;
    bool handCursor_ = false;
    bool link_ = false;
    bool mouseInside_ = false;
};

// Push button; the default button has id IDOK (Enter), the cancel button IDCANCEL (Esc).
class Button : public WinControl {
public:
    Button(Form* owner, GroupBox* parent);
    void SetDefault(bool on) { default_ = on; }
    void SetCancel(bool on) { cancel_ = on; }
    // A click by the user, inside the error-box boundary; the window procedure calls it too.
    void Click();
    NotifyEvent OnClick;

protected:
    void CreateParams(ControlParams& params) override;
    bool Notify(Message& m) override;

private:
    bool default_ = false;
    bool cancel_ = false;
};

// A frame with a caption that is the parent of other controls; the notifications of its
// children reach them through DispatchToControl like those sent to the form.
class GroupBox : public WinControl {
public:
    GroupBox(Form* owner, GroupBox* parent);
    bool SubclassMessage(Message& m) override;

protected:
    void CreateParams(ControlParams& params) override;
};

// Shows the executable's main icon ("MAINICON") at the system's icon size.
class IconImage : public WinControl {
public:
    IconImage(Form* owner, GroupBox* parent);
    ~IconImage() override;
    void ShowApplicationIcon();
    [[nodiscard]] bool ShowsIcon() const { return showIcon_; }

protected:
    void CreateParams(ControlParams& params) override;
    void HandleCreated() override;
    void DpiChanged() override {
        if (showIcon_) SysShowIcon();
    }

private:
    void SysShowIcon();
    bool showIcon_ = false;
    // The loaded icon, defined and freed by the window system's half.
    struct SysIcon;
    struct SysIconDelete {
        void operator()(SysIcon* icon) const noexcept;
    };
    std::unique_ptr<SysIcon, SysIconDelete> icon_;
};

// The size of a text in a font, in 96-dpi pixels (labels that size themselves).
struct TextSize {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};
[[nodiscard]] TextSize MeasureText(const Form& owner, const FontInfo& font, const std::string& text);

}  // namespace plat
