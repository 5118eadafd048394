// Win32 forms. One window procedure for every form: `this` arrives through lpCreateParams,
// lives in GWLP_USERDATA from WM_NCCREATE and is cleared on WM_NCDESTROY. No exception
// leaves the procedure: handlers run inside the error-box boundary.
#include "platform/Application.h"
#include "platform/Errors.h"
#include "platform/Form.h"
#include "platform/Image.h"
#include "platform/Win32Util.h"

#include <windowsx.h>
#include <imm.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace plat {

// Runs forms as real Win32 windows. Handle creates the window on first use; from then on
// FormWndProc receives its messages and FormMessage offers each one to the form's own hook, then
// to a child control or the built-in handling, with DefWindowProcW taking what is left. Painting
// is composed in the bitmap held here and copied to the screen, either for WM_PAINT or directly
// for an immediate repaint. The shared state is handle_, which is nonzero from WM_NCCREATE to
// WM_NCDESTROY; setters touch the window only in that span.
struct Form::Impl {
    // Declared in the order they are made, so that the bitmap is selected out before it and
    // the DC are deleted.
    win::MemoryDc backDc;
    win::GdiObject<HBITMAP> backBitmap;
    win::Selection backSelection;
    Pixel* backBits = nullptr;
    int backW = 0;
    int backH = 0;
    bool watchingParent = false;
};

namespace {

constexpr UINT_PTR kParentWatchTimer = 1;
constexpr wchar_t kControlProp[] = L"Mareto.Control";

LRESULT CALLBACK FormWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

const wchar_t* FormClass(UINT classStyle) {
    // Styles belong to the window class, so each distinct style gets a class of its own,
    // registered on first use. The array is static and its strings do not move, which keeps the
    // returned pointers valid.
    static std::wstring names[8];
    static UINT styles[8];
    static int count = 0;
    for (int i = 0; i < count; ++i) {
        if (styles[i] == classStyle) return names[i].c_str();
    }
    if (count == 8) throw Exception("Too many window classes");
    names[count] = L"MaretoForm" + std::to_wstring(classStyle);
    styles[count] = classStyle;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = classStyle;
    wc.lpfnWndProc = FormWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(wc.hInstance, L"MAINICON");
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = names[count].c_str();
    if (RegisterClassExW(&wc) == 0) throw Exception(win::SystemErrorText(GetLastError()));
    // The count grows only after registration succeeded, so a failed attempt leaves its slot to be
    // filled again.
    return names[count++].c_str();
}

ShiftState KeyShift() {
    ShiftState s = 0;
    // GetKeyState sets the high bit while a key is down, which makes the value negative.
    if (GetKeyState(VK_SHIFT) < 0) s |= shift::kShift;
    if (GetKeyState(VK_MENU) < 0) s |= shift::kAlt;
    if (GetKeyState(VK_CONTROL) < 0) s |= shift::kCtrl;
    return s;
}

ShiftState MouseShift(WPARAM w) {
    ShiftState s = 0;
    if ((w & MK_SHIFT) != 0) s |= shift::kShift;
    if ((w & MK_CONTROL) != 0) s |= shift::kCtrl;
    // The flags of a mouse message cover Shift and Ctrl but not Alt, so Alt is read from the
    // keyboard state.
    if (GetKeyState(VK_MENU) < 0) s |= shift::kAlt;
    return s;
}

void EnsureBackBuffer(Form::Impl& impl, HDC screen, int w, int h) {
    // The buffer is rebuilt only when the client size changes. Its old content is then lost, which
    // does no harm because Compose redraws the area it copies.
    if (impl.backBits != nullptr && impl.backW == w && impl.backH == h) return;
    // The bitmap has to be selected out first, since GDI does not delete one that is still
    // selected into a DC.
    impl.backSelection.Reset();
    impl.backBitmap.Reset();
    // Cleared before the steps that can throw, so a failed rebuild cannot pass the size check
    // above on the next call.
    impl.backBits = nullptr;
    if (impl.backDc.Get() == nullptr) impl.backDc.Reset(CreateCompatibleDC(screen));
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top-down, like our bitmaps
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bmp == nullptr || impl.backDc.Get() == nullptr) throw EOutOfResources("Out of system resources");
    impl.backBitmap.Reset(bmp);
    impl.backSelection = win::SelectInto(impl.backDc.Get(), bmp);
    impl.backBits = static_cast<Pixel*>(bits);
    impl.backW = w;
    impl.backH = h;
}

// Composes a part of the client area off screen (background, then every image in order)
// and copies it to the screen in one piece.
void Compose(Form& f, HWND hwnd, HDC dc, const Rect& area) {
    RECT client{};
    GetClientRect(hwnd, &client);
    // Clipping to the client area keeps every row written below inside the back buffer, which has
    // exactly that size.
    const Rect clip = Intersect(area, Rect{0, 0, client.right, client.bottom});
    // This also catches a client area of zero size, as in a minimised window, before a bitmap of
    // that size is requested.
    if (clip.Empty()) return;
    Form::Impl& impl = *f.impl_;
    EnsureBackBuffer(impl, dc, client.right, client.bottom);
    const auto stride = static_cast<std::size_t>(impl.backW);
    const auto clipW = static_cast<std::size_t>(clip.Right - clip.Left);
    // An image that covers the whole area (a strip repainting itself) makes the background
    // fill pointless.
    bool covered = false;
    for (const Image* image : f.images_) {
        const Bitmap& pic = image->Picture();
        // An image shows no more than its picture holds: a width of 100 with a picture 80 wide
        // covers 80 pixels.
        const Rect shown{image->Left(), image->Top(), image->Left() + std::min(image->Width(), pic.Width()),
                         image->Top() + std::min(image->Height(), pic.Height())};
        // The intersection equals the clip only when the clip lies wholly inside the image. One
        // such image is enough to skip the fill.
        if (Intersect(shown, clip) == clip) covered = true;
    }
    for (int y = clip.Top; y < clip.Bottom && !covered; ++y) {
        Pixel* row = impl.backBits + static_cast<std::size_t>(y) * stride + clip.Left;
        // A colour of all zero bits can be cleared bytewise; other colours have to be written
        // pixel by pixel.
        if (f.color_ == 0) {
            std::memset(row, 0, clipW * sizeof(Pixel));
        } else {
            std::fill_n(row, clipW, f.color_);
        }
    }
    // Pixels are copied without blending, so where images overlap the later one in the list wins.
    for (const Image* image : f.images_) {
        const Bitmap& pic = image->Picture();
        const Rect shown = Intersect(Rect{image->Left(), image->Top(), image->Left() + std::min(image->Width(), pic.Width()),
                                          image->Top() + std::min(image->Height(), pic.Height())},
                                     clip);
        if (shown.Empty()) continue;
        const auto w = static_cast<std::size_t>(shown.Right - shown.Left);
        for (int y = shown.Top; y < shown.Bottom; ++y) {
            // Converts from client to picture coordinates. For an image at (10, 20) whose visible
            // part starts at (15, 25), copying starts at row 5, pixel 5.
            const Pixel* src = pic.Row(y - image->Top()) + (shown.Left - image->Left());
            std::memcpy(impl.backBits + static_cast<std::size_t>(y) * stride + shown.Left, src, w * sizeof(Pixel));
        }
    }
    GdiFlush();
    // Source and destination use the same coordinates because the buffer mirrors the whole client
    // area.
    BitBlt(dc, clip.Left, clip.Top, clip.Right - clip.Left, clip.Bottom - clip.Top, impl.backDc.Get(), clip.Left,
           clip.Top, SRCCOPY);
}

void Paint(Form& f, HWND hwnd) {
    PAINTSTRUCT ps{};
    const win::PaintDc dc = win::BeginWindowPaint(hwnd, ps);
    if (!dc) return;
    // Only the invalid rectangle is composed, so a small invalidation costs little.
    Compose(f, hwnd, dc.Get(), Rect{ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom});
}

// A repaint that must show at once is drawn straight away rather than through an
// invalidation and WM_PAINT: the round trips of the paint cycle cost more than the drawing.
void PaintNow(Form& f, HWND hwnd, const Rect& area) {
    if (!IsWindowVisible(hwnd)) return;
    const win::WindowDc dc = win::GetWindowDc(hwnd);
    if (!dc) return;
    Compose(f, hwnd, dc.Get(), area);
    const RECT rc{area.Left, area.Top, area.Right, area.Bottom};
    // Takes the area out of the update region, so a pending WM_PAINT does not draw it again.
    ValidateRect(hwnd, &rc);
}

// Reads the bounds back from the window, since the user or the system may have moved or sized it.
void SyncBounds(Form& f, HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    if ((GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) != 0) {
        // GetWindowRect reports screen coordinates, but a child is placed relative to its parent's
        // client area. With that area starting at screen x 100, a child at screen x 130 gets a
        // left of 30.
        MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    }
    f.left_ = r.left;
    f.top_ = r.top;
    f.width_ = r.right - r.left;
    f.height_ = r.bottom - r.top;
}

void ApplyImeMode(Form& f, HWND hwnd) {
    // A null context detaches the input method from the window.
    if (f.imeMode_ == ImeMode::Disable) ImmAssociateContextEx(hwnd, nullptr, 0);
}

// Returns true when the message is finished and result holds the answer. False sends it on to the
// default procedure, even where a case has already acted on it.
bool FormMessage(Form& f, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    Message m{message, wParam, lParam, 0};
    // The hook comes first, so a derived form can replace any of the handling below, painting
    // included.
    if (f.CallWndProc(m)) {
        result = m.Result;
        return true;
    }
    if (win::IsControlNotification(message)) {
        // A notification that no control takes goes straight to the default procedure and does not
        // reach the switch.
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
            Paint(f, hwnd);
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
            // The macros keep the sign of the coordinates: a low word of 0xFFFB is -5, as can
            // occur left of the client area while the mouse is captured.
            f.PerformMouseDown(b, MouseShift(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return true;
        }
        case WM_MOUSEMOVE:
            f.PerformMouseMove(MouseShift(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return true;
        case WM_CLOSE:
            // Reported as handled, because the default procedure would destroy the window whatever
            // Close decided.
            f.Close();
            return true;
        case WM_SETFOCUS:
            ApplyImeMode(f, hwnd);
            return false;
        case WM_GETMINMAXINFO:
            // A maximised borderless top-level form covers exactly its bounds: the virtual
            // screen spans every monitor, the default maximum only the primary one.
            if (f.borderStyle_ == BorderStyle::None && (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) == 0) {
                auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
                mmi->ptMaxPosition = POINT{f.left_, f.top_};
                mmi->ptMaxSize = POINT{f.width_, f.height_};
                // The tracking limit is only ever raised. With a limit of 1936 and a form 3840
                // wide it becomes 3840; otherwise the system would cut the maximised size down.
                mmi->ptMaxTrackSize = POINT{std::max<LONG>(mmi->ptMaxTrackSize.x, f.width_),
                                            std::max<LONG>(mmi->ptMaxTrackSize.y, f.height_)};
                return true;
            }
            return false;
        case WM_MOVE:
        case WM_SIZE:
            // While the state is Maximized, a move alone does not update the recorded bounds, but
            // a size change does.
            if (f.windowState_ != WindowState::Maximized || message == WM_SIZE) SyncBounds(f, hwnd);
            return false;
        case WM_TIMER:
            if (wParam == kParentWatchTimer) {
                // The host does not tell a preview that its window went away; Windows does
                // destroy our child with it, but only after a while under some systems.
                if (!IsWindow(GetParent(hwnd))) DestroyWindow(hwnd);
                return true;
            }
            return false;
        case DM_GETDEFID:
            // The dialog keyboard handling asks for the default button when Enter is pressed. A
            // child with the id IDOK is named as that button if there is one.
            if (GetDlgItem(hwnd, IDOK) != nullptr) {
                result = MAKELONG(IDOK, DC_HASDEFID);
                return true;
            }
            return false;
        case WM_DESTROY:
            if (f.impl_->watchingParent) KillTimer(hwnd, kParentWatchTimer);
            // Covers windows that go away without DestroyHandle, for example together with their
            // parent.
            f.CallDoDestroy();
            // The application cannot go on without its main window, however that window was
            // destroyed.
            if (Application::Instance().MainForm() == &f) Application::Instance().Terminate();
            return false;
        default:
            return false;
    }
}

LRESULT CALLBACK FormWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    Form* f = nullptr;
    if (message == WM_NCCREATE) {
        // WM_NCCREATE carries the pointer that Handle passed to CreateWindowExW. Messages sent
        // before it, such as WM_GETMINMAXINFO, find no form and get default handling.
        f = static_cast<Form*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(f));
        // Set this early because more messages arrive before CreateWindowExW returns. Code that
        // they run may call Handle, which must not create a second window.
        f->handle_ = win::FromHwnd(hwnd);
    } else {
        f = reinterpret_cast<Form*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (f == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    LRESULT result = 0;
    bool handled = false;
    try {
        handled = FormMessage(*f, hwnd, message, wParam, lParam, result);
    } catch (...) {
        // After an exception handled is still false, so the message falls through to the default
        // procedure.
        Application::Instance().HandleException();
    }
    // This is the last message a window receives, so the link is cut only after the form has seen
    // it.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        f->handle_ = 0;
    }
    return handled ? result : DefWindowProcW(hwnd, message, wParam, lParam);
}

// The outer size of a window whose client area has the requested size.
void AdjustForClient(const Form& f, CreateParamsRec& p) {
    // Without a requested client size, the outer size from CreateParams stands.
    if (f.fakeClientW_ == 0 && f.fakeClientH_ == 0) return;
    RECT r{0, 0, f.fakeClientW_, f.fakeClientH_};
    // The rectangle grows outwards from the client area, so its left and top turn negative. If a
    // frame adds 8 at the sides and bottom and 31 on top, 400 by 300 becomes {-8, -31, 408, 308},
    // an outer size of 416 by 339.
    AdjustWindowRectEx(&r, p.Style, FALSE, p.ExStyle);
    p.Width = r.right - r.left;
    p.Height = r.bottom - r.top;
}

} // namespace

Form::Form() : impl_(new Impl) {}

Form::~Form() {
    destroyed_ = true;  // no handler runs from a destructor
    // The window goes before impl_, because its WM_DESTROY handling still reads watchingParent.
    if (handle_ != 0) DestroyWindow(win::ToHwnd(handle_));
    DeleteOwnedImages();
    delete impl_;
}


WindowHandle Form::Handle() {
    if (handle_ != 0) return handle_;
    // Once the destroy handler has run, merely reading the handle must not bring the window back.
    if (destroyed_) throw Exception("Window was destroyed");
    Application::Instance().Handle();
    CreateParamsRec p;
    CreateParams(p);
    // Runs after CreateParams, because the frame size depends on the styles that a derived form
    // may have changed there.
    AdjustForClient(*this, p);
    lastParams_ = p;
    const wchar_t* cls = FormClass(p.WindowClassStyle);
    const std::wstring caption = win::Widen(p.Caption);
    HWND hwnd = CreateWindowExW(p.ExStyle, cls, caption.c_str(), p.Style, p.X, p.Y, p.Width, p.Height,
                                win::ToHwnd(p.WndParent), nullptr, GetModuleHandleW(nullptr), this);
    if (hwnd == nullptr) throw Exception(win::SystemErrorText(GetLastError()));
    // The system may have adjusted the requested position or size, so the actual values are
    // recorded.
    SyncBounds(*this, hwnd);
    if ((p.Style & WS_CHILD) != 0 && p.WndParent != 0) {
        DWORD pid = 0;
        GetWindowThreadProcessId(win::ToHwnd(p.WndParent), &pid);
        // A parent in another process can vanish without notice, so a timer checks for it four
        // times a second. A parent in this process needs no such watch.
        if (pid != GetCurrentProcessId()) {
            SetTimer(hwnd, kParentWatchTimer, 250, nullptr);
            impl_->watchingParent = true;
        }
    }
    ApplyImeMode(*this, hwnd);
    // The controls are created here, once handle_ is set and the recorded bounds are real.
    HandleCreated();
    return handle_;
}

void Form::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    // Explicit bounds replace an earlier client size; if it were kept, AdjustForClient would
    // override them at creation.
    fakeClientW_ = 0;
    fakeClientH_ = 0;
    if (handle_ != 0) {
        SetWindowPos(win::ToHwnd(handle_), nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void Form::SetClientSize(std::int32_t width, std::int32_t height) {
    // Kept even without a window: AdjustForClient turns it into an outer size when Handle creates
    // one.
    fakeClientW_ = Scale(width);
    fakeClientH_ = Scale(height);
    if (handle_ != 0) {
        HWND hwnd = win::ToHwnd(handle_);
        RECT r{0, 0, fakeClientW_, fakeClientH_};
        // Uses the styles the window has now, which decide how much the frame adds.
        AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
        SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        SyncBounds(*this, hwnd);
    }
}

void Form::SetFakeClientSize(std::int32_t width, std::int32_t height) { SetClientSize(width, height); }

std::int32_t Form::ClientWidth() {
    RECT r{};
    // Reading the size creates the window if needed, as only a real window knows its client area.
    GetClientRect(win::ToHwnd(Handle()), &r);
    return r.right - r.left;
}

std::int32_t Form::ClientHeight() {
    RECT r{};
    GetClientRect(win::ToHwnd(Handle()), &r);
    return r.bottom - r.top;
}

void Form::SetCaption(const std::string& caption) {
    caption_ = caption;
    if (handle_ != 0) SetWindowTextW(win::ToHwnd(handle_), win::Widen(caption).c_str());
}

void Form::SetWindowState(WindowState s) {
    windowState_ = s;
    // ShowWindow would reveal a hidden form, so the state is only recorded here and Show applies
    // it later.
    if (handle_ != 0 && visible_) {
        ShowWindow(win::ToHwnd(handle_), s == WindowState::Maximized   ? SW_SHOWMAXIMIZED
                                         : s == WindowState::Minimized ? SW_SHOWMINIMIZED
                                                                       : SW_SHOWNORMAL);
    }
}

void Form::SetColor(Pixel c) {
    color_ = c;
    if (handle_ != 0) InvalidateRect(win::ToHwnd(handle_), nullptr, FALSE);
}

void Form::SetImeMode(ImeMode m) {
    imeMode_ = m;
    if (handle_ != 0) ApplyImeMode(*this, win::ToHwnd(handle_));
}

void Form::Show() {
    // The window exists before the show handler runs, so the handler can use its handle and client
    // size.
    HWND hwnd = win::ToHwnd(Handle());
    CallDoShow();
    if (handle_ == 0) return;  // the show handler may have closed the window
    visible_ = true;
    ShowWindow(hwnd, windowState_ == WindowState::Maximized   ? SW_SHOWMAXIMIZED
                     : windowState_ == WindowState::Minimized ? SW_SHOWMINIMIZED
                                                              : SW_SHOWNORMAL);
    // Paints at once instead of waiting until the message queue is empty.
    UpdateWindow(hwnd);
}

void Form::HideWindow() {
    if (handle_ == 0) return;
    ShowWindow(win::ToHwnd(handle_), SW_HIDE);
    visible_ = false;
}

int Form::ShowModal() {
    modalResult_ = mr::kNone;
    modal_ = true;
    struct ModalFlag {
        bool& flag;
        // The destructor resets the flag on every way out, including an exception from the loop.
        ~ModalFlag() { flag = false; }
    } modalGuard{modal_};
    Show();
    HWND hwnd = win::ToHwnd(Handle());
    SetForegroundWindow(hwnd);
    SetActiveWindow(hwnd);
    // As in any dialog, the keyboard starts on the first control in tab order.
    if (HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE)) SetFocus(first);
    MSG m{};
    // The second condition ends the loop when the window is destroyed without a result having been
    // set.
    while (modalResult_ == mr::kNone && handle_ != 0) {
        const BOOL r = GetMessageW(&m, nullptr, 0, 0);
        if (r == 0 || r == -1) {
            // GetMessageW has taken WM_QUIT off the queue. Posting it again with its exit code
            // lets an enclosing message loop end as well.
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        // Tab, Enter (default button) and Esc (cancel button) as in any dialog.
        if (!IsDialogMessageW(hwnd, &m)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        // Checked after every message, since any handler may have set the result. If the close
        // handler answers None, the result is cleared and the loop goes on.
        if (modalResult_ != mr::kNone) {
            CloseAction action = CloseAction::Hide;
            Guarded([&] { DoClose(action); });
            if (action == CloseAction::None) modalResult_ = mr::kNone;
        }
    }
    // If the window was destroyed during the loop, hwnd no longer names it.
    if (handle_ != 0) ShowWindow(hwnd, SW_HIDE);
    visible_ = false;
    return modalResult_;
}

void Form::InvalidateClientRect(const Rect& r, bool now) {
    // Counted even when there is no window to draw on.
    if (now) ++repaints_;
    if (handle_ == 0) return;
    HWND hwnd = win::ToHwnd(handle_);
    if (now) {
        PaintNow(*this, hwnd, r);
    } else {
        const RECT rc{r.Left, r.Top, r.Right, r.Bottom};
        InvalidateRect(hwnd, &rc, FALSE);
    }
}

std::intptr_t Form::Perform(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    // With a window the message takes the full route through FormWndProc, default handling
    // included. Without one, only the form's hook sees it and an unhandled message yields 0.
    if (handle_ != 0) return SendMessageW(win::ToHwnd(handle_), message, wParam, lParam);
    Message m{message, wParam, lParam, 0};
    bool handled = false;
    Guarded([&] { handled = WndProc(m); });
    return handled ? m.Result : 0;
}

void Form::DestroyHandle() {
    if (!destroyed_) {
        // Runs while the window still exists, so the destroy handler can use it.
        CallDoDestroy();  // marks destroyed_
    }
    // Tested only now, because the handler may already have destroyed the window; WM_NCDESTROY
    // then set handle_ to 0.
    if (handle_ != 0) DestroyWindow(win::ToHwnd(handle_));
}

bool DispatchToControl(WindowHandle, Message& m) {
    HWND child = nullptr;
    // Where the sender's window is found depends on the message: WM_NOTIFY and WM_DRAWITEM carry
    // it in a structure, the others directly in LParam.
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
    // A WM_COMMAND from a menu or an accelerator has no sending window.
    if (child == nullptr) return false;
    auto* control = static_cast<Control*>(GetPropW(child, kControlProp));
    // A child window that was not bound with BindControl has no such property.
    if (control == nullptr) return false;
    return control->HandleParentNotify(m);
}

void BindControl(WindowHandle window, Control* control) {
    HWND hwnd = win::ToHwnd(window);
    if (control != nullptr) {
        SetPropW(hwnd, kControlProp, control);
    } else {
        // A null control unbinds the window. This has to happen before the control is freed, since
        // DispatchToControl would otherwise call through the old pointer.
        RemovePropW(hwnd, kControlProp);
    }
}

} // namespace plat
