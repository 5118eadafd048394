#pragma once
// A top-level window with creation parameters, geometry, colour, double buffering, an
// input-method mode, events, graphic children (Image) it paints itself, windowed child
// controls, and modal showing. Win32 implementation in Form_win.cpp, in-memory in Form_mem.cpp.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/WindowApi.h"

namespace plat {

class Image;
class Control;

struct Message {
    std::uint32_t Msg = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::intptr_t Result = 0;
};

namespace msg {
constexpr std::uint32_t kSysCommand = 0x0112;
constexpr std::uintptr_t kScScreenSave = 0xF140;
constexpr std::uint32_t kActivateApp = 0x001C;
constexpr std::uint32_t kDisplayChange = 0x007E;
constexpr std::uint32_t kDpiChanged = 0x02E0;
// Sent to every child window of a per-monitor aware window whose DPI changed, after the parent's.
constexpr std::uint32_t kDpiChangedAfterParent = 0x02E3;
constexpr std::uint32_t kTimer = 0x0113;
}  // namespace msg

struct CreateParamsRec {
    std::string Caption;
    std::uint32_t Style = 0;
    std::uint32_t ExStyle = 0;
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    WindowHandle WndParent = 0;
    std::uint32_t WindowClassStyle = 0;
};

enum class WindowState { Normal, Minimized, Maximized };
enum class BorderStyle { None, Single };
enum class ImeMode { DontCare, Disable };
enum class MouseButton { Left, Right, Middle, X1, X2 };
enum class CloseAction { None, Hide, Free, Minimize };

using ShiftState = std::uint32_t;
namespace shift {
constexpr ShiftState kShift = 1;
constexpr ShiftState kAlt = 2;
constexpr ShiftState kCtrl = 4;
}  // namespace shift

struct FontInfo {
    std::string Name = "Tahoma";
    std::int32_t Height = -11;  // negative: character height in pixels at 96 dpi
    Pixel Color = kBlack;
    bool Underline = false;
};

namespace mr {
constexpr int kNone = 0;
constexpr int kOk = 1;
constexpr int kCancel = 2;
}  // namespace mr

class Form {
public:
    Form();
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // The system window; reading it creates the window (with CreateParams) if needed.
    WindowHandle Handle();
    [[nodiscard]] bool HandleAllocated() const;

    void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
    [[nodiscard]] std::int32_t Left() const { return left_; }
    [[nodiscard]] std::int32_t Top() const { return top_; }
    [[nodiscard]] std::int32_t Width() const { return width_; }
    [[nodiscard]] std::int32_t Height() const { return height_; }
    void SetLeft(std::int32_t v) { SetBounds(v, top_, width_, height_); }
    void SetTop(std::int32_t v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(std::int32_t v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(std::int32_t v) { SetBounds(left_, top_, width_, v); }
    // Sizes the window so that its client area has this size (at design resolution when
    // ScaleByDpi is on).
    void SetClientSize(std::int32_t width, std::int32_t height);
    [[nodiscard]] std::int32_t ClientWidth();
    [[nodiscard]] std::int32_t ClientHeight();

    void SetCaption(const std::string& caption);
    [[nodiscard]] const std::string& Caption() const { return caption_; }
    void SetBorderStyle(BorderStyle b) { borderStyle_ = b; }
    void SetWindowState(WindowState s);
    [[nodiscard]] WindowState GetWindowState() const { return windowState_; }
    void SetColor(Pixel c);
    [[nodiscard]] Pixel Color() const { return color_; }
    void SetDoubleBuffered(bool on) { doubleBuffered_ = on; }
    [[nodiscard]] bool DoubleBuffered() const { return doubleBuffered_; }
    void SetImeMode(ImeMode m);
    [[nodiscard]] ImeMode GetImeMode() const { return imeMode_; }
    FontInfo Font;
    // Positions and sizes given at 96 dpi are scaled to the form's dpi (dialogs).
    void SetScaleByDpi(bool on) { scaleByDpi_ = on; }
    [[nodiscard]] bool ScaleByDpi() const { return scaleByDpi_; }
    [[nodiscard]] std::int32_t Scale(std::int32_t designPixels) const;
    // The dots per inch that Scale scales to: the system's until SetDpi chose another (a form
    // whose window sits on a monitor of another DPI). SetDpi only records it; the form lays
    // itself out again.
    [[nodiscard]] int Dpi() const;
    void SetDpi(int dpi);
    // Pixels per unit of the client area (1 unless set): ClientWidth and ClientHeight count
    // in units of k × k pixels, and images are placed in those units and drawn with every
    // pixel as a k × k block. Bounds and mouse positions stay in pixels.
    void SetPixelScale(std::int32_t k);
    [[nodiscard]] std::int32_t PixelScale() const { return pixelScale_; }

    [[nodiscard]] bool Visible() const { return visible_; }
    void Show();
    // Calls the close handler; a main form then asks the application to end, a modal
    // form ends its modal loop.
    void Close();
    // Shows the form modally; returns its modal result when it closes.
    int ShowModal();
    void SetModalResult(int r) { modalResult_ = r; }
    [[nodiscard]] int ModalResult() const { return modalResult_; }

    // Graphic children (painted by this form) and windowed children (system windows). A
    // control registers itself; the form creates its window with its own.
    void InsertImage(Image* image);
    void RemoveImage(Image* image);
    void AddControl(Control* control);
    void RemoveControl(Control* control);
    [[nodiscard]] const std::vector<Control*>& Controls() const { return controls_; }
    // Marks a client rectangle for repainting; with now = true it is repainted before return.
    void InvalidateClientRect(const Rect& r, bool now);
    // How many repaints were asked to happen at once.
    [[nodiscard]] int RepaintCount() const { return repaints_; }

    // Entry points of the window's events; each runs its handler inside the error-box
    // boundary. The Win32 window procedure calls them; native tests may call them too.
    void PerformKeyDown(std::uint16_t key, ShiftState shift);
    void PerformMouseDown(MouseButton button, ShiftState shift, std::int32_t x, std::int32_t y);
    void PerformMouseMove(ShiftState shift, std::int32_t x, std::int32_t y);
    // The window moved to a monitor of another DPI (WM_DPICHANGED): the new DPI and the window
    // rectangle that the system suggests, in screen pixels.
    void PerformDpiChanged(int dpi, const Rect& suggested);
    // Sends a message through the form's own handling; returns its result.
    std::intptr_t Perform(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

    // Runs the creation handler (after construction; the application and modal callers do).
    void RunCreate();
    // Runs the destroy handler (once) and destroys the system window.
    void DestroyHandle();
    // DestroyHandle, then delete: how an owner frees a form.
    static void Free(Form* form);

protected:
    virtual void CreateParams(CreateParamsRec& params);
    // Message hook: return true when handled (m.Result then is the result).
    virtual bool WndProc(Message& m);
    // Called once the system window exists, before it is shown.
    virtual void HandleCreated();

    virtual void DoCreate() {}
    virtual void DoShow() {}
    virtual void DoKeyDown(std::uint16_t& /*key*/, ShiftState /*shift*/) {}
    virtual void DoMouseDown(MouseButton, ShiftState, std::int32_t, std::int32_t) {}
    virtual void DoMouseMove(ShiftState, std::int32_t, std::int32_t) {}
    virtual void DoDpiChanged(int /*dpi*/, const Rect& /*suggested*/) {}
    virtual void DoClose(CloseAction& /*action*/) {}
    virtual void DoDestroy() {}

private:
    friend class Application;  // runs the main form's destroy handler as the process ends
    // The window system's half: the system window and what goes with it (Form_win.cpp), or
    // the stand-in that native tests read (Form_mem.cpp).
    struct Impl;
    friend struct FormAccess;  // that half's own helpers
    std::unique_ptr<Impl> impl_;

    void RunShow();
    void RunDestroy();
    // The system halves of the portable members: hiding a closed form, moving the window to
    // new bounds (already recorded), the client area in pixels (creating the window), and
    // the modal loop, which runs until a modal result is set or the window is gone.
    void HideWindow();
    void PlaceWindow(const Rect& bounds);
    [[nodiscard]] Rect ClientArea();
    void RunModalLoop();
    // The form's own handling of a message, inside the error-box boundary; true when handled.
    bool PerformOwn(Message& m);
    // After input in a modal loop: a modal result ends the loop unless the close handler
    // refuses (CloseAction::None), which clears the result again.
    void CloseQueryModal();
    void DeleteOwnedImages();

    std::int32_t left_ = 0, top_ = 0, width_ = 320, height_ = 240;
    std::string caption_;
    BorderStyle borderStyle_ = BorderStyle::Single;
    WindowState windowState_ = WindowState::Normal;
    Pixel color_ = Rgb(0xF0, 0xF0, 0xF0);
    bool doubleBuffered_ = false;
    ImeMode imeMode_ = ImeMode::DontCare;
    bool scaleByDpi_ = false;
    int dpi_ = 0;  // 0: the system's
    std::int32_t pixelScale_ = 1;
    bool visible_ = false;
    bool modal_ = false;
    bool destroyed_ = false;  // the destroy handler has run (or the destructor is running)
    int modalResult_ = 0;
    int repaints_ = 0;
    std::vector<Image*> images_;
    std::vector<Control*> controls_;
};

// A windowed child control (edit, button, track bar, ...). The form creates the system
// windows of its controls once its own window exists, and hands each control the
// notifications that its window sends to its parent.
class Control {
public:
    virtual ~Control() = default;
    // Creates the control's system window under its parent, which exists by now.
    virtual void CreateWindowHandle() = 0;
    [[nodiscard]] virtual WindowHandle ControlHandle() const = 0;
    // A message the control's window sent to its parent (WM_COMMAND, WM_NOTIFY, WM_HSCROLL,
    // WM_VSCROLL, WM_CTLCOLOR*); return true when handled, with m.Result set.
    virtual bool HandleParentNotify(Message& m) = 0;
    // Lays the control out again at its owner's DPI: bounds, font, and what depends on them.
    virtual void ApplyDpi() = 0;
};

// Hands a notification that a parent window received to the control that sent it;
// group boxes that are parents of controls call it too. True when a control handled it.
bool DispatchToControl(WindowHandle parent, Message& m);
// Associates a control's system window with the control (Win32: a window property).
void BindControl(WindowHandle window, Control* control);

}  // namespace plat
