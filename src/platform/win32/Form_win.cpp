// Win32 forms. One window procedure for every form: `this` arrives through lpCreateParams,
// lives in GWLP_USERDATA from WM_NCCREATE and is cleared on WM_NCDESTROY. No exception
// leaves the procedure: handlers run inside the error-box boundary.
#include "platform/win32/Win32Util.h"
// After windows.h.
#include <imm.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "base/Checked.h"
#include "base/Errors.h"
#include "platform/Form.h"
#include "platform/Image.h"
#include "platform/PixelScale.h"

namespace plat {

namespace {

constexpr wchar_t kControlProp[] = L"Mareto.Control";

ShiftState KeyShift() {
    ShiftState s = 0;
    if (GetKeyState(VK_SHIFT) < 0) s |= shift::kShift;
    if (GetKeyState(VK_MENU) < 0) s |= shift::kAlt;
    if (GetKeyState(VK_CONTROL) < 0) s |= shift::kCtrl;
    return s;
}

ShiftState MouseShift(WPARAM w) {
    ShiftState s = 0;
    if ((w & MK_SHIFT) != 0) s |= shift::kShift;
    if ((w & MK_CONTROL) != 0) s |= shift::kCtrl;
    if (GetKeyState(VK_MENU) < 0) s |= shift::kAlt;
    return s;
}

int ShowCommand(WindowState s) {
    return s == WindowState::Maximized   ? SW_SHOWMAXIMIZED
           : s == WindowState::Minimized ? SW_SHOWMINIMIZED
                                         : SW_SHOWNORMAL;
}

}  // namespace

// The system window of a form and what goes with it.
struct Form::Impl {
    HWND hwnd = nullptr;
    // The client size asked for before the window exists; 0 × 0: the bounds decide.
    std::int32_t clientW = 0;
    std::int32_t clientH = 0;
    // The bounds the program gave: a maximised borderless window keeps exactly these.
    Rect asked;
    // An image's part scaled up for the screen; as large as the largest part drawn so far.
    std::vector<Pixel> scaled;
    // The control that had the keyboard focus when the form was last deactivated.
    HWND focused = nullptr;

    static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    static bool OnMessage(Form& f, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    static const wchar_t* WindowClass(UINT classStyle);
    static void AdjustForClient(const Form& f, CreateParamsRec& p);
    static void SyncBounds(Form& f);
    static void ApplyImeMode(const Form& f);
    static void RememberFocus(Form& f);
    static bool RestoreFocus(Form& f);
    static Rect ToPixels(const Form& f, const Rect& units);
    static void DrawPicture(Impl& impl, HDC dc, const Bitmap& picture, std::int32_t k, const Rect& unit,
                            const Rect& shown);
    static void Compose(Form& f, HDC dc, const Rect& area);
    static void Paint(Form& f);
    static void PaintNow(Form& f, const Rect& area);
};

// One registered class per class style that a form asked for; they live as long as the process.
const wchar_t* Form::Impl::WindowClass(UINT classStyle) {
    static std::map<UINT, std::wstring> registered;
    if (auto it = registered.find(classStyle); it != registered.end()) return it->second.c_str();
    std::wstring name = L"MaretoForm" + std::to_wstring(classStyle);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = classStyle;
    wc.lpfnWndProc = WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(wc.hInstance, L"MAINICON");
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = name.c_str();
    if (RegisterClassExW(&wc) == 0) throw Exception(win::SystemErrorText(GetLastError()));
    return registered.emplace(classStyle, std::move(name)).first->second.c_str();
}

Rect Form::Impl::ToPixels(const Form& f, const Rect& units) {
    const std::int32_t k = f.pixelScale_;
    return Rect{checked::Mul(units.Left, k), checked::Mul(units.Top, k), checked::Mul(units.Right, k),
                checked::Mul(units.Bottom, k)};
}

// Sends the part `shown` (pixels of the client area) of a picture whose top-left unit lies at
// pixel `unit` to the screen, every picture pixel a k × k block.
void Form::Impl::DrawPicture(Impl& impl, HDC dc, const Bitmap& picture, std::int32_t k, const Rect& unit,
                             const Rect& shown) {
    const std::int32_t w = shown.Right - shown.Left;
    const std::int32_t h = shown.Bottom - shown.Top;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;  // our pixels are a top-down 32-bit DIB's
    bi.bmiHeader.biCompression = BI_RGB;
    bi.bmiHeader.biHeight = -h;
    if (k == 1) {
        bi.bmiHeader.biWidth = picture.Width();
        SetDIBitsToDevice(dc, shown.Left, shown.Top, static_cast<DWORD>(w), static_cast<DWORD>(h),
                          shown.Left - unit.Left, 0, 0, static_cast<UINT>(h),
                          picture.Row(shown.Top - unit.Top), &bi, DIB_RGB_COLORS);
        return;
    }
    const auto count = checked::Narrow<std::size_t>(checked::Mul<std::int64_t>(w, h));
    if (impl.scaled.size() < count) impl.scaled.resize(count);
    ScaleInto(
        picture, k,
        Rect{shown.Left - unit.Left, shown.Top - unit.Top, shown.Right - unit.Left, shown.Bottom - unit.Top},
        impl.scaled.data(), static_cast<std::size_t>(w));
    bi.bmiHeader.biWidth = w;
    SetDIBitsToDevice(dc, shown.Left, shown.Top, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0,
                      static_cast<UINT>(h), impl.scaled.data(), &bi, DIB_RGB_COLORS);
}

// Paints a part of the client area (in pixels): the background where no image lies, then
// every image in order, straight to the window. Each pixel is drawn once, so nothing
// flickers without an off-screen copy of the client area, which across several monitors
// would cost more memory than everything else together.
void Form::Impl::Compose(Form& f, HDC dc, const Rect& area) {
    Impl& impl = *f.impl_;
    RECT client{};
    GetClientRect(impl.hwnd, &client);
    const Rect clip = Intersect(area, Rect{0, 0, client.right, client.bottom});
    if (clip.Empty()) return;
    struct Part {
        const Image* image;
        Rect unit;   // the image's whole picture, in pixels
        Rect shown;  // what of it lies in the clip
    };
    std::vector<Part> parts;
    bool covered = false;
    for (const Image* image : f.images_) {
        const Bitmap& pic = image->Picture();
        const Rect unit = ToPixels(
            f, Rect{image->Left(), image->Top(), image->Left() + std::min(image->Width(), pic.Width()),
                    image->Top() + std::min(image->Height(), pic.Height())});
        const Rect shown = Intersect(unit, clip);
        if (shown.Empty()) continue;
        parts.push_back(Part{image, unit, shown});
        if (shown == clip) covered = true;  // a strip repainting itself: no background to fill
    }
    if (!covered) {
        const int saved = SaveDC(dc);
        for (const Part& part : parts)
            ExcludeClipRect(dc, part.shown.Left, part.shown.Top, part.shown.Right, part.shown.Bottom);
        const COLORREF colour = RGB((f.color_ >> 16) & 0xFF, (f.color_ >> 8) & 0xFF, f.color_ & 0xFF);
        const win::GdiObject<HBRUSH> brush(CreateSolidBrush(colour));
        const RECT r{clip.Left, clip.Top, clip.Right, clip.Bottom};
        if (brush) FillRect(dc, &r, brush.Get());
        RestoreDC(dc, saved);
    }
    for (const Part& part : parts)
        DrawPicture(impl, dc, part.image->Picture(), f.pixelScale_, part.unit, part.shown);
}

void Form::Impl::Paint(Form& f) {
    PAINTSTRUCT ps{};
    const win::PaintDc dc = win::BeginWindowPaint(f.impl_->hwnd, ps);
    if (!dc) return;
    Compose(f, dc.Get(), Rect{ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom});
}

// A repaint that must show at once is drawn straight away rather than through an
// invalidation and WM_PAINT: the round trips of the paint cycle cost more than the drawing.
void Form::Impl::PaintNow(Form& f, const Rect& area) {
    HWND hwnd = f.impl_->hwnd;
    if (!IsWindowVisible(hwnd)) return;
    const win::WindowDc dc = win::GetWindowDc(hwnd);
    if (!dc) return;
    Compose(f, dc.Get(), area);
    const RECT rc{area.Left, area.Top, area.Right, area.Bottom};
    ValidateRect(hwnd, &rc);
}

void Form::Impl::SyncBounds(Form& f) {
    HWND hwnd = f.impl_->hwnd;
    RECT r{};
    GetWindowRect(hwnd, &r);
    if ((GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) != 0) {
        MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    }
    f.left_ = r.left;
    f.top_ = r.top;
    f.width_ = r.right - r.left;
    f.height_ = r.bottom - r.top;
}

void Form::Impl::ApplyImeMode(const Form& f) {
    if (f.imeMode_ == ImeMode::Disable) ImmAssociateContextEx(f.impl_->hwnd, nullptr, 0);
}

// A plain window does not keep its focused control over a deactivation the way a dialog of the
// system's dialog manager does: DefWindowProc gives the focus to the frame when the window is
// activated again, after the user switched to another program and back or closed a message
// box. A form keeps the control itself, as the dialog manager does: remembered when the form
// is deactivated, given the focus back when it is activated and whenever the frame gets it.
void Form::Impl::RememberFocus(Form& f) {
    HWND focus = GetFocus();
    if (focus != nullptr && IsChild(f.impl_->hwnd, focus)) f.impl_->focused = focus;
}

// False when the form has no control to take the focus (the saver window).
bool Form::Impl::RestoreFocus(Form& f) {
    if (f.controls_.empty()) return false;
    HWND hwnd = f.impl_->hwnd;
    HWND target = f.impl_->focused;
    // A control that went, or can no longer take the focus, leaves it to the first in tab order.
    if (target == nullptr || !IsChild(hwnd, target) || !IsWindowVisible(target) || !IsWindowEnabled(target))
        target = GetNextDlgTabItem(hwnd, nullptr, FALSE);
    if (target == nullptr || target == hwnd) return false;
    SetFocus(target);
    return true;
}

bool Form::Impl::OnMessage(Form& f, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    Message m{message, wParam, lParam, 0};
    if (f.WndProc(m)) {
        result = m.Result;
        return true;
    }
    if (win::IsControlNotification(message)) {
        if (!DispatchToControl(win::FromHwnd(hwnd), m)) return false;
        result = m.Result;
        return true;
    }
    switch (message) {
        case WM_ERASEBKGND:
            if (!f.controls_.empty() && !f.doubleBuffered_) return false;
            result = 1;  // WM_PAINT covers every pixel; erasing first would flicker
            return true;
        case WM_PAINT:
            Paint(f);
            return true;
        case WM_KEYDOWN:
            f.PerformKeyDown(static_cast<std::uint16_t>(wParam), KeyShift());
            return true;
        case WM_SYSKEYDOWN:
            f.PerformKeyDown(static_cast<std::uint16_t>(wParam), KeyShift() | shift::kAlt);
            return false;  // Alt+F4 and menu keys keep their default meaning
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN: {
            const MouseButton b = message == WM_LBUTTONDOWN   ? MouseButton::Left
                                  : message == WM_RBUTTONDOWN ? MouseButton::Right
                                                              : MouseButton::Middle;
            f.PerformMouseDown(b, MouseShift(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return true;
        }
        case WM_XBUTTONDOWN:
            f.PerformMouseDown(GET_XBUTTON_WPARAM(wParam) == XBUTTON2 ? MouseButton::X2 : MouseButton::X1,
                               MouseShift(GET_KEYSTATE_WPARAM(wParam)), GET_X_LPARAM(lParam),
                               GET_Y_LPARAM(lParam));
            result = TRUE;  // as documented for a processed X button message
            return true;
        case WM_MOUSEMOVE:
            f.PerformMouseMove(MouseShift(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return true;
        case WM_CLOSE:
            f.Close();
            return true;
        case WM_DPICHANGED: {
            // A per-monitor aware window moved to a monitor of another DPI: the system scales
            // its frame and leaves the rest to the window.
            if (!f.scaleByDpi_) return false;
            const auto* r = reinterpret_cast<const RECT*>(lParam);
            f.PerformDpiChanged(HIWORD(wParam), Rect{r->left, r->top, r->right, r->bottom});
            return true;
        }
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                RememberFocus(f);
                return false;
            }
            // Minimised, DefWindowProc leaves the focus alone, and so do we.
            if (HIWORD(wParam) != 0) return false;
            result = 0;
            return RestoreFocus(f);
        case WM_SETFOCUS:
            ApplyImeMode(f);
            RestoreFocus(f);
            return false;
        case WM_GETMINMAXINFO:
            // A maximised borderless top-level form covers exactly its bounds: the virtual
            // screen spans every monitor, the default maximum only the primary one.
            if (f.borderStyle_ == BorderStyle::None && (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) == 0) {
                const Rect& b = f.impl_->asked;
                auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
                mmi->ptMaxPosition = POINT{b.Left, b.Top};
                mmi->ptMaxSize = POINT{b.Right - b.Left, b.Bottom - b.Top};
                mmi->ptMaxTrackSize = POINT{std::max<LONG>(mmi->ptMaxTrackSize.x, b.Right - b.Left),
                                            std::max<LONG>(mmi->ptMaxTrackSize.y, b.Bottom - b.Top)};
                return true;
            }
            return false;
        case WM_WINDOWPOSCHANGING:
            // The system takes ptMaxPosition and ptMaxSize as the primary monitor's and moves a
            // maximised window onto the monitor it overlaps most, which leaves the primary
            // uncovered when another monitor is larger. A maximised borderless form stays where
            // it was put.
            if (f.windowState_ == WindowState::Maximized && f.borderStyle_ == BorderStyle::None &&
                (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) == 0) {
                const Rect& b = f.impl_->asked;
                auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
                if ((wp->flags & SWP_NOMOVE) == 0) {
                    wp->x = b.Left;
                    wp->y = b.Top;
                }
                if ((wp->flags & SWP_NOSIZE) == 0) {
                    wp->cx = b.Right - b.Left;
                    wp->cy = b.Bottom - b.Top;
                }
                return true;
            }
            return false;
        case WM_MOVE:
        case WM_SIZE:
            if (f.windowState_ != WindowState::Maximized || message == WM_SIZE) SyncBounds(f);
            return false;
        case DM_GETDEFID:
            if (GetDlgItem(hwnd, IDOK) != nullptr) {
                result = MAKELONG(IDOK, DC_HASDEFID);
                return true;
            }
            return false;
        case WM_DESTROY:
            f.RunDestroy();
            if (Application::Instance().MainForm() == &f) Application::Instance().Terminate();
            return false;
        default:
            return false;
    }
}

LRESULT CALLBACK Form::Impl::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    Form* f = nullptr;
    if (message == WM_NCCREATE) {
        f = static_cast<Form*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(f));
        f->impl_->hwnd = hwnd;
    } else {
        f = reinterpret_cast<Form*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (f == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    LRESULT result = 0;
    bool handled = false;
    try {
        handled = OnMessage(*f, hwnd, message, wParam, lParam, result);
    } catch (...) {
        Application::Instance().HandleException();
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        f->impl_->hwnd = nullptr;
    }
    return handled ? result : DefWindowProcW(hwnd, message, wParam, lParam);
}

// The outer size of a window whose client area has the requested size.
void Form::Impl::AdjustForClient(const Form& f, CreateParamsRec& p) {
    const Impl& impl = *f.impl_;
    if (impl.clientW == 0 && impl.clientH == 0) return;
    RECT r{0, 0, impl.clientW, impl.clientH};
    AdjustWindowRectEx(&r, p.Style, FALSE, p.ExStyle);
    p.Width = r.right - r.left;
    p.Height = r.bottom - r.top;
}

Form::Form() : impl_(std::make_unique<Impl>()) {
    impl_->asked = Rect{left_, top_, left_ + width_, top_ + height_};
}

Form::~Form() {
    destroyed_ = true;  // no handler runs from a destructor
    if (impl_->hwnd != nullptr) DestroyWindow(impl_->hwnd);
    DeleteOwnedImages();
}

bool Form::HandleAllocated() const {
    return impl_->hwnd != nullptr;
}

WindowHandle Form::Handle() {
    if (impl_->hwnd != nullptr) return win::FromHwnd(impl_->hwnd);
    if (destroyed_) throw Exception("Window was destroyed");
    Application::Instance().Handle();
    CreateParamsRec p;
    CreateParams(p);
    Impl::AdjustForClient(*this, p);
    const wchar_t* cls = Impl::WindowClass(p.WindowClassStyle);
    const std::wstring caption = win::Widen(p.Caption);
    HWND hwnd = CreateWindowExW(p.ExStyle, cls, caption.c_str(), p.Style, p.X, p.Y, p.Width, p.Height,
                                win::ToHwnd(p.WndParent), nullptr, GetModuleHandleW(nullptr), this);
    if (hwnd == nullptr) throw Exception(win::SystemErrorText(GetLastError()));
    Impl::SyncBounds(*this);
    Impl::ApplyImeMode(*this);
    HandleCreated();
    return win::FromHwnd(hwnd);
}

void Form::PlaceWindow(const Rect& bounds) {
    impl_->asked = bounds;
    impl_->clientW = 0;
    impl_->clientH = 0;
    if (impl_->hwnd != nullptr) {
        SetWindowPos(impl_->hwnd, nullptr, left_, top_, width_, height_, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void Form::SetClientSize(std::int32_t width, std::int32_t height) {
    impl_->clientW = Scale(width);
    impl_->clientH = Scale(height);
    if (HWND hwnd = impl_->hwnd) {
        RECT r{0, 0, impl_->clientW, impl_->clientH};
        AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
        SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // AdjustWindowRectEx measures the frame at the system's DPI; on a monitor of another
        // DPI the frame is that monitor's, so the client area decides.
        RECT client{};
        GetClientRect(hwnd, &client);
        if (client.right != impl_->clientW || client.bottom != impl_->clientH) {
            SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left + impl_->clientW - client.right,
                         r.bottom - r.top + impl_->clientH - client.bottom,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        Impl::SyncBounds(*this);
    }
}

Rect Form::ClientArea() {
    RECT r{};
    GetClientRect(win::ToHwnd(Handle()), &r);
    return Rect{0, 0, r.right - r.left, r.bottom - r.top};
}

void Form::SetCaption(const std::string& caption) {
    caption_ = caption;
    if (impl_->hwnd != nullptr) SetWindowTextW(impl_->hwnd, win::Widen(caption).c_str());
}

void Form::SetWindowState(WindowState s) {
    windowState_ = s;
    if (impl_->hwnd != nullptr && visible_) ShowWindow(impl_->hwnd, ShowCommand(s));
}

void Form::SetColor(Pixel c) {
    color_ = c;
    if (impl_->hwnd != nullptr) InvalidateRect(impl_->hwnd, nullptr, FALSE);
}

void Form::SetImeMode(ImeMode m) {
    imeMode_ = m;
    if (impl_->hwnd != nullptr) Impl::ApplyImeMode(*this);
}

void Form::Show() {
    HWND hwnd = win::ToHwnd(Handle());
    RunShow();
    if (impl_->hwnd == nullptr) return;  // the show handler may have closed the window
    visible_ = true;
    ShowWindow(hwnd, ShowCommand(windowState_));
    UpdateWindow(hwnd);
}

void Form::HideWindow() {
    if (impl_->hwnd == nullptr) return;
    ShowWindow(impl_->hwnd, SW_HIDE);
    visible_ = false;
}

void Form::RunModalLoop() {
    HWND hwnd = win::ToHwnd(Handle());
    SetForegroundWindow(hwnd);
    SetActiveWindow(hwnd);
    // As in any dialog, the keyboard starts on the first control in tab order.
    if (HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE)) SetFocus(first);
    MSG m{};
    while (modalResult_ == mr::kNone && impl_->hwnd != nullptr) {
        const BOOL r = GetMessageW(&m, nullptr, 0, 0);
        // A quit taken here belongs to the application's loop: passed on with its exit code.
        // A failed call leaves the message undefined, so there is no code to pass on.
        if (r == -1) throw Exception(win::SystemErrorText(GetLastError()));
        if (r == 0) {
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        // Tab, Enter (default button) and Esc (cancel button) as in any dialog.
        if (!IsDialogMessageW(hwnd, &m)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        CloseQueryModal();
    }
}

void Form::InvalidateClientRect(const Rect& r, bool now) {
    if (now) ++repaints_;
    if (impl_->hwnd == nullptr) return;
    const Rect px = Impl::ToPixels(*this, r);
    if (now) {
        Impl::PaintNow(*this, px);
    } else {
        const RECT rc{px.Left, px.Top, px.Right, px.Bottom};
        InvalidateRect(impl_->hwnd, &rc, FALSE);
    }
}

std::intptr_t Form::Perform(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (impl_->hwnd != nullptr) return SendMessageW(impl_->hwnd, message, wParam, lParam);
    Message m{message, wParam, lParam, 0};
    return PerformOwn(m) ? m.Result : 0;
}

void Form::DestroyHandle() {
    RunDestroy();
    if (impl_->hwnd != nullptr) DestroyWindow(impl_->hwnd);
}

bool DispatchToControl(WindowHandle, Message& m) {
    HWND child = nullptr;
    switch (m.Msg) {
        case WM_NOTIFY:
            child = reinterpret_cast<NMHDR*>(m.LParam)->hwndFrom;
            break;
        case WM_DRAWITEM:
            child = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam)->hwndItem;
            break;
        default:
            child = reinterpret_cast<HWND>(m.LParam);
            break;
    }
    if (child == nullptr) return false;
    auto* control = static_cast<Control*>(GetPropW(child, kControlProp));
    if (control == nullptr) return false;
    return control->HandleParentNotify(m);
}

void BindControl(WindowHandle window, Control* control) {
    HWND hwnd = win::ToHwnd(window);
    if (control != nullptr) {
        SetPropW(hwnd, kControlProp, control);
    } else {
        RemovePropW(hwnd, kControlProp);
    }
}

}  // namespace plat
