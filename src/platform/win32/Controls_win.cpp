// Win32 controls. Every control window is subclassed, so that the control learns when its
// window goes away (its group box or form destroys it) and so that labels and group boxes
// see their own messages. No exception leaves a subclass procedure.
#include "platform/win32/Win32Util.h"
// commctrl.h needs windows.h first.
#include <commctrl.h>
#include <oleacc.h>
#include <windowsx.h>

#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <tuple>

#include "platform/Application.h"
#include "platform/Controls.h"
#include "base/Errors.h"

namespace plat {

static_assert(cs::kEsRight == ES_RIGHT && cs::kEsAutoHScroll == ES_AUTOHSCROLL &&
              cs::kEsReadOnly == ES_READONLY);
static_assert(cs::kBsPushButton == BS_PUSHBUTTON && cs::kBsDefPushButton == BS_DEFPUSHBUTTON &&
              cs::kBsAutoCheckBox == BS_AUTOCHECKBOX && cs::kBsGroupBox == BS_GROUPBOX);
static_assert(cs::kSsRight == SS_RIGHT && cs::kSsIcon == SS_ICON && cs::kSsNoPrefix == SS_NOPREFIX &&
              cs::kSsNotify == SS_NOTIFY && cs::kSsCenterImage == SS_CENTERIMAGE);
static_assert(cs::kTbsAutoTicks == TBS_AUTOTICKS && cs::kTbsTop == TBS_TOP);
static_assert(cs::kUdsSetBuddyInt == UDS_SETBUDDYINT && cs::kUdsAlignRight == UDS_ALIGNRIGHT &&
              cs::kUdsArrowKeys == UDS_ARROWKEYS && cs::kUdsNoThousands == UDS_NOTHOUSANDS);
static_assert(cs::kIdOk == IDOK && cs::kIdCancel == IDCANCEL);
static_assert(vk::kReturn == VK_RETURN && vk::kSpace == VK_SPACE);

namespace {

constexpr UINT_PTR kSubclassId = 1;

HWND Hwnd(WindowHandle h) {
    return win::ToHwnd(h);
}

COLORREF ToColorRef(Pixel p) {
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

void InitCommonControlsOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_BAR_CLASSES | ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&icc);
    });
}

UINT NextControlId() {
    static UINT next = 1000;  // clear of IDOK and IDCANCEL
    return next++;
}

using SharedFont = std::shared_ptr<const win::GdiObject<HFONT>>;

// The font object for a font at the owner's DPI, shared by the windows that use it and freed
// when the last of them lets go, so that fonts for a DPI the dialog has left do not pile up.
SharedFont FontFor(const Form& owner, const FontInfo& info) {
    using Key = std::tuple<std::string, std::int32_t, bool>;
    static std::map<Key, std::weak_ptr<const win::GdiObject<HFONT>>> fonts;
    // A font scales to whole pixels towards the smaller size, so that text never grows more than
    // the layout around it: at 150 % an 11-pixel font rounded up to 17 pushes a caption's colon
    // under the link label that the form places just after it.
    const std::int32_t height = owner.ScaleByDpi()
                                    ? static_cast<std::int32_t>(std::int64_t{info.Height} * owner.Dpi() / 96)
                                    : info.Height;
    const Key key{info.Name, height, info.Underline};
    std::weak_ptr<const win::GdiObject<HFONT>>& slot = fonts[key];
    if (SharedFont font = slot.lock()) return font;
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfUnderline = info.Underline ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    const std::wstring face = win::Widen(info.Name);
    wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    HFONT handle = CreateFontIndirectW(&lf);
    if (handle == nullptr) throw EOutOfResources("Out of system resources");
    auto font = std::make_shared<const win::GdiObject<HFONT>>(handle);
    slot = font;
    return font;
}

LRESULT CALLBACK ControlSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR ref) noexcept {
    auto* control = reinterpret_cast<WinControl*>(ref);
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(hwnd, ControlSubclassProc, id);
        BindControl(win::FromHwnd(hwnd), nullptr);
        control->WindowDestroyed();
        return DefSubclassProc(hwnd, message, wParam, lParam);
    }
    Message m{message, wParam, lParam, 0};
    bool handled = false;
    Guarded([&] { handled = control->SubclassMessage(m); });
    return handled ? m.Result : DefSubclassProc(hwnd, message, wParam, lParam);
}

bool IsCommandFrom(const Message& m, WindowHandle handle, WORD code) {
    return m.Msg == WM_COMMAND && static_cast<WindowHandle>(m.LParam) == handle && HIWORD(m.WParam) == code;
}

}  // namespace

Pixel ButtonFaceColor() {
    const COLORREF c = GetSysColor(COLOR_BTNFACE);
    return Rgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

Pixel LinkColor() {
    const COLORREF c = GetSysColor(COLOR_HOTLIGHT);
    return Rgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

bool HighContrast() {
    HIGHCONTRASTW hc{};
    hc.cbSize = sizeof(hc);
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(hc), &hc, 0) && (hc.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

TextSize MeasureText(const Form& owner, const FontInfo& font, const std::string& text) {
    const win::WindowDc screen = win::GetWindowDc(nullptr);
    if (!screen) throw EOutOfResources("Out of system resources");
    HDC dc = screen.Get();
    const SharedFont measuring = FontFor(owner, font);
    const win::Selection selected = win::SelectInto(dc, measuring->Get());
    const std::wstring wide = win::Widen(text);
    SIZE size{};
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    std::int32_t w = size.cx;
    std::int32_t h = tm.tmHeight;
    if (owner.ScaleByDpi()) {
        // Back to 96 dpi; the control's bounds are kept there.
        const int dpi = owner.Dpi();
        w = static_cast<std::int32_t>((std::int64_t{w} * 96 + dpi / 2) / dpi);
        h = static_cast<std::int32_t>((std::int64_t{h} * 96 + dpi / 2) / dpi);
    }
    return TextSize{w, h};
}

// ---- WinControl ----

void WinControl::CreateWindowHandle() {
    if (handle_ != 0) return;
    HWND parentWnd = nullptr;
    if (parent_ != nullptr) {
        parent_->CreateWindowHandle();
        parentWnd = Hwnd(parent_->ControlHandle());
    } else if (owner_->HandleAllocated()) {
        parentWnd = Hwnd(owner_->Handle());
    }
    if (parentWnd == nullptr) return;  // made with the form's window
    InitCommonControlsOnce();
    ControlParams p;
    CreateParams(p);
    lastParams_ = p;
    const UINT id = p.Id != 0 ? p.Id : NextControlId();
    const std::wstring cls = win::Widen(p.ClassName);
    const std::wstring text = win::Widen(text_);
    HWND hwnd = CreateWindowExW(p.ExStyle, cls.c_str(), text.c_str(), p.Style, Scaled(left_), Scaled(top_),
                                Scaled(width_), Scaled(height_), parentWnd,
                                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), GetModuleHandleW(nullptr),
                                nullptr);
    if (hwnd == nullptr) throw Exception(win::SystemErrorText(GetLastError()));
    handle_ = win::FromHwnd(hwnd);
    if (!SetWindowSubclass(hwnd, ControlSubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this))) {
        DestroyWindow(hwnd);
        handle_ = 0;
        throw EOutOfResources("Out of system resources");
    }
    BindControl(handle_, this);
    SysSetFont();
    PlaceInTabOrder();
    HandleCreated();
}

void WinControl::DestroyWindowHandle() noexcept {
    if (handle_ == 0) return;
    HWND hwnd = Hwnd(handle_);
    // Unhook first: the window's last messages must not reach a half-destroyed object.
    RemoveWindowSubclass(hwnd, ControlSubclassProc, kSubclassId);
    BindControl(handle_, nullptr);
    handle_ = 0;
    DestroyWindow(hwnd);
}

bool WinControl::SubclassMessage(Message&) {
    return false;
}
bool WinControl::Notify(Message&) {
    return false;
}

void WinControl::SysSetText() {
    if (handle_ == 0) return;
    SetWindowTextW(Hwnd(handle_), win::Widen(text_).c_str());
}

void WinControl::SysSetBounds() {
    if (handle_ == 0) return;
    SetWindowPos(Hwnd(handle_), nullptr, Scaled(left_), Scaled(top_), Scaled(width_), Scaled(height_),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void WinControl::SysSetFont() {
    if (handle_ == 0) return;
    SharedFont font = FontFor(*owner_, font_);
    SendMessageW(Hwnd(handle_), WM_SETFONT, reinterpret_cast<WPARAM>(font->Get()), TRUE);
    sysFont_ = std::move(font);                    // the one it drew with before is let go only now
    InvalidateRect(Hwnd(handle_), nullptr, TRUE);  // the colour is not part of the font object
}

void WinControl::SysSetVisible() {
    if (handle_ == 0) return;
    ShowWindow(Hwnd(handle_), visible_ ? SW_SHOWNA : SW_HIDE);
}

void WinControl::SysSetEnabled() {
    if (handle_ == 0) return;
    EnableWindow(Hwnd(handle_), enabled_ ? TRUE : FALSE);
}

void WinControl::SysSetTabStop() {
    if (handle_ == 0) return;
    HWND h = Hwnd(handle_);
    const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
    SetWindowLongPtrW(h, GWL_STYLE,
                      tabStop_ ? style | WS_TABSTOP : style & ~static_cast<LONG_PTR>(WS_TABSTOP));
}

// The dialog manager tabs in z-order: keep the siblings' windows sorted by tab order, those
// outside the tab order last. Accessibility takes the name of a control without text of its
// own from the static text right before it in z-order: a label that names a control goes
// there, and follows the control wherever it is put.
void WinControl::PlaceInTabOrder() {
    if (handle_ == 0) return;
    if (labelFor_ != nullptr && labelFor_->handle_ != 0) {
        HWND before = GetWindow(Hwnd(labelFor_->handle_), GW_HWNDPREV);
        if (before != Hwnd(handle_)) {
            SetWindowPos(Hwnd(handle_), before != nullptr ? before : HWND_TOP, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        return;
    }
    // Controls outside the tab order go right after the last one in it, so that of two
    // overlapping labels the later one is drawn on top (a caption never hides its link).
    auto rank = [](const WinControl* c) { return c->tabOrder_ < 0 ? INT_MAX : c->tabOrder_; };
    const WinControl* before = nullptr;
    for (Control* c : owner_->Controls()) {
        auto* w = dynamic_cast<WinControl*>(c);
        if (w == nullptr || w == this || w->parent_ != parent_ || w->handle_ == 0) continue;
        const bool precedes = tabOrder_ < 0 ? w->tabOrder_ >= 0 : rank(w) < rank(this);
        if (precedes && (before == nullptr || rank(w) >= rank(before))) before = w;
    }
    SetWindowPos(Hwnd(handle_), before != nullptr ? Hwnd(before->handle_) : HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    for (Control* c : owner_->Controls()) {
        auto* w = dynamic_cast<WinControl*>(c);
        if (w != nullptr && w->labelFor_ == this) w->PlaceInTabOrder();
    }
}

// ---- TrackBar ----

void TrackBar::HandleCreated() {
    HWND h = Hwnd(handle_);
    SendMessageW(h, TBM_SETPAGESIZE, 0, pageSize_);
    SendMessageW(h, TBM_SETLINESIZE, 0, 1);
    SysSetRange();
    SendMessageW(h, TBM_SETTICFREQ, static_cast<WPARAM>(frequency_), 0);
    SysSetPosition();
}

void TrackBar::SysSetRange() {
    if (handle_ == 0) return;
    SendMessageW(Hwnd(handle_), TBM_SETRANGEMIN, FALSE, min_);
    SendMessageW(Hwnd(handle_), TBM_SETRANGEMAX, TRUE, max_);
}

void TrackBar::SysSetPosition() {
    if (handle_ == 0) return;
    SendMessageW(Hwnd(handle_), TBM_SETPOS, TRUE, position_);
}

bool TrackBar::Notify(Message& m) {
    if ((m.Msg != WM_HSCROLL && m.Msg != WM_VSCROLL) || static_cast<WindowHandle>(m.LParam) != handle_)
        return false;
    const auto position = static_cast<std::int32_t>(SendMessageW(Hwnd(handle_), TBM_GETPOS, 0, 0));
    if (position != position_) {
        position_ = position;
        if (OnChange) OnChange(*this);
    }
    m.Result = 0;
    return true;
}

// ---- Edit ----

bool Edit::Notify(Message& m) {
    if (!IsCommandFrom(m, handle_, EN_CHANGE)) return false;
    m.Result = 0;
    if (settingText_) return true;  // Edit::SetText reports its own change once
    HWND h = Hwnd(handle_);
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(h)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(h, text.data(), static_cast<int>(text.size()))));
    text_ = win::Narrow(text);
    if (OnChange) OnChange(*this);
    return true;
}

void Edit::SysSetReadOnly() {
    if (handle_ == 0) return;
    SendMessageW(Hwnd(handle_), EM_SETREADONLY, readOnly_ ? TRUE : FALSE, 0);
}

// ---- UpDown ----

void UpDown::HandleCreated() {
    SysSetRange();
    SysSetPosition();
    if (associate_ != nullptr) {
        associate_->CreateWindowHandle();
        SysAttach();
    }
}

std::int32_t UpDown::Position() const {
    if (handle_ == 0) return position_;
    BOOL failed = FALSE;
    const auto v = static_cast<std::int32_t>(
        SendMessageW(Hwnd(handle_), UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&failed)));
    return failed ? position_ : v;
}

void UpDown::SysSetRange() {
    if (handle_ == 0) return;
    SendMessageW(Hwnd(handle_), UDM_SETRANGE32, static_cast<WPARAM>(min_), max_);
}

void UpDown::SysSetPosition() {
    if (handle_ == 0) return;
    SendMessageW(Hwnd(handle_), UDM_SETPOS32, 0, position_);
}

void UpDown::SysAttach() {
    if (handle_ == 0 || associate_ == nullptr || !associate_->HandleAllocated()) return;
    SendMessageW(Hwnd(handle_), UDM_SETBUDDY, reinterpret_cast<WPARAM>(Hwnd(associate_->ControlHandle())), 0);
    // UDS_ALIGNRIGHT narrows the buddy and moves the arrows over its edge; give the edit its
    // width back and put the arrows beside it.
    associate_->SetBounds(associate_->Left(), associate_->Top(), associate_->Width(), associate_->Height());
    SysSetBounds();
}

// ---- CheckBox ----

void CheckBox::HandleCreated() {
    SysSetChecked();
}

void CheckBox::SysSetChecked() {
    if (handle_ == 0) return;
    SendMessageW(Hwnd(handle_), BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool CheckBox::Notify(Message& m) {
    if (!IsCommandFrom(m, handle_, BN_CLICKED)) return false;
    m.Result = 0;
    const bool checked = SendMessageW(Hwnd(handle_), BM_GETCHECK, 0, 0) == BST_CHECKED;
    checked_ = checked;
    if (OnClick) OnClick(*this);
    return true;
}

// ---- Label ----

namespace {

// Posted to a link label by its accessible object's default action: the click happens in the
// window's own turn, not inside the call of a screen reader in another process.
constexpr UINT kFollowLink = WM_APP + 0x55;

// A link label as assistive technology sees it: the system's own object for the static
// control (its name, place and focus), but with the role of a link, linked and focusable, and
// a default action that follows it as a click does.
// A COM object is freed by its own Release, never through the interface, which therefore has
// no virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class LinkAccessible final : public IAccessible {
public:
    LinkAccessible(HWND window, IAccessible* standard) : window_(window), inner_(standard) {}
    LinkAccessible(const LinkAccessible&) = delete;
    LinkAccessible& operator=(const LinkAccessible&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IAccessible)) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override { return inner_->GetTypeInfoCount(n); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT i, LCID l, ITypeInfo** t) override {
        return inner_->GetTypeInfo(i, l, t);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID l, DISPID* ids) override {
        return inner_->GetIDsOfNames(iid, names, count, l, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID l, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* info, UINT* arg) override {
        return inner_->Invoke(id, iid, l, flags, params, result, info, arg);
    }

    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override { return inner_->get_accParent(parent); }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override { return inner_->get_accChildCount(count); }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        return inner_->get_accChild(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        return inner_->get_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        return inner_->get_accValue(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
        return inner_->get_accDescription(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (!Self(child)) return inner_->get_accRole(child, role);
        if (role == nullptr) return E_INVALIDARG;
        role->vt = VT_I4;
        role->lVal = ROLE_SYSTEM_LINK;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        const HRESULT hr = inner_->get_accState(child, state);
        if (Self(child) && SUCCEEDED(hr) && state->vt == VT_I4)
            state->lVal |= STATE_SYSTEM_LINKED | STATE_SYSTEM_FOCUSABLE;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        return inner_->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
        return inner_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* keys) override {
        return inner_->get_accKeyboardShortcut(child, keys);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override { return inner_->get_accFocus(child); }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
        return inner_->get_accSelection(children);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        if (!Self(child)) return inner_->get_accDefaultAction(child, action);
        if (action == nullptr) return E_INVALIDARG;
        // What a link's action is called in the dialog's language ("jump").
        *action = SysAllocString(L"\u30B8\u30E3\u30F3\u30D7");
        return *action != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override { return inner_->accSelect(flags, child); }
    HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* w, long* h, VARIANT child) override {
        return inner_->accLocation(x, y, w, h, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long dir, VARIANT start, VARIANT* end) override {
        return inner_->accNavigate(dir, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override {
        return inner_->accHitTest(x, y, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        if (!Self(child)) return inner_->accDoDefaultAction(child);
        return PostMessageW(window_, kFollowLink, 0, 0) ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
        return inner_->put_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        return inner_->put_accValue(child, value);
    }

private:
    ~LinkAccessible() { inner_->Release(); }
    static bool Self(const VARIANT& v) { return v.vt == VT_I4 && v.lVal == CHILDID_SELF; }

    HWND window_;
    IAccessible* inner_;
    LONG refs_ = 1;
};
#pragma GCC diagnostic pop

// The answer to WM_GETOBJECT for a link's client object; 0 leaves the system's own.
LRESULT LinkObject(HWND window, WPARAM flags) {
    // The object is marshalled to the client through COM, which this thread must have; it
    // stays initialised for the thread's life.
    static thread_local const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    (void)com;
    IAccessible* standard = nullptr;
    if (FAILED(CreateStdAccessibleObject(window, OBJID_CLIENT, IID_IAccessible, reinterpret_cast<void**>(&standard))))
        return 0;
    auto* link = new (std::nothrow) LinkAccessible(window, standard);
    if (link == nullptr) {
        standard->Release();
        return 0;
    }
    const LRESULT result = LresultFromObject(IID_IAccessible, flags, link);
    link->Release();
    return result < 0 ? 0 : result;
}

}  // namespace

bool Label::SubclassMessage(Message& m) {
    switch (m.Msg) {
        case WM_GETOBJECT:
            if (!link_ || static_cast<LONG>(m.LParam) != OBJID_CLIENT) return false;
            m.Result = LinkObject(Hwnd(handle_), m.WParam);
            return m.Result != 0;
        case kFollowLink:
            PerformClick();
            m.Result = 0;
            return true;
        case WM_SETCURSOR:
            if (!handCursor_) return false;
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            m.Result = TRUE;
            return true;
        case WM_MOUSEMOVE:
            if (!mouseInside_) {
                TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, Hwnd(handle_), 0};
                TrackMouseEvent(&tme);
                PerformMouseEnter();
            }
            return false;
        case WM_MOUSELEAVE:
            PerformMouseLeave();
            m.Result = 0;
            return true;
        case WM_GETDLGCODE: {
            // Enter on a label that has the focus is the label's, not the default button's.
            const auto* key = reinterpret_cast<const MSG*>(m.LParam);
            if (!tabStop_ || key == nullptr || key->message != WM_KEYDOWN || key->wParam != VK_RETURN)
                return false;
            m.Result = DefSubclassProc(Hwnd(handle_), m.Msg, m.WParam, m.LParam) | DLGC_WANTMESSAGE;
            return true;
        }
        case WM_KEYDOWN:
            if ((m.LParam & (LPARAM{1} << 30)) != 0) return false;  // held down: one click only
            if (!PerformKeyDown(static_cast<std::uint16_t>(m.WParam))) return false;
            m.Result = 0;
            return true;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            InvalidateRect(Hwnd(handle_), nullptr, TRUE);
            return false;
        case WM_PAINT:
            if (GetFocus() != Hwnd(handle_)) return false;
            PaintWithFocusCue(m);
            return true;
        default:
            return false;
    }
}

// A static control draws no focus: the label paints as ever, then the dotted rectangle of a
// focused control goes round it, unless the window hides focus cues (no keyboard use yet).
// The whole label is repainted, so that the rectangle, drawn by inverting, is never inverted
// twice where only a part was repainted.
void Label::PaintWithFocusCue(Message& m) {
    HWND h = Hwnd(handle_);
    InvalidateRect(h, nullptr, FALSE);
    m.Result = DefSubclassProc(h, m.Msg, m.WParam, m.LParam);
    if ((SendMessageW(h, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) != 0) return;
    const win::WindowDc dc = win::GetWindowDc(h);
    if (!dc) return;
    RECT r{};
    GetClientRect(h, &r);
    DrawFocusRect(dc.Get(), &r);
}

bool Label::Notify(Message& m) {
    if (IsCommandFrom(m, handle_, STN_CLICKED)) {
        m.Result = 0;
        PerformClick();
        return true;
    }
    if (m.Msg == WM_CTLCOLORSTATIC && static_cast<WindowHandle>(m.LParam) == handle_) {
        HDC dc = reinterpret_cast<HDC>(m.WParam);
        SetTextColor(dc, ToColorRef(font_.Color));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        m.Result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        return true;
    }
    return false;
}

// ---- Button ----

bool Button::Notify(Message& m) {
    if (!IsCommandFrom(m, handle_, BN_CLICKED)) return false;
    m.Result = 0;
    Click();
    return true;
}

// ---- GroupBox ----

bool GroupBox::SubclassMessage(Message& m) {
    if (win::IsControlNotification(m.Msg)) return DispatchToControl(handle_, m);
    switch (m.Msg) {
        case WM_ERASEBKGND: {
            // The button class leaves a group box's inside unpainted, and the form clips it.
            RECT r{};
            GetClientRect(Hwnd(handle_), &r);
            FillRect(reinterpret_cast<HDC>(m.WParam), &r, GetSysColorBrush(COLOR_BTNFACE));
            m.Result = 1;
            return true;
        }
        default:
            return false;
    }
}

// ---- IconImage ----

struct IconImage::SysIcon {
    win::Icon Handle;
    int Size = 0;
};

void IconImage::SysIconDelete::operator()(SysIcon* icon) const noexcept {
    delete icon;
}

IconImage::~IconImage() {
    // The control must let go of the icon before it is destroyed.
    if (icon_ && handle_ != 0) SendMessageW(Hwnd(handle_), STM_SETICON, 0, 0);
}

void IconImage::SysShowIcon() {
    if (handle_ == 0) return;
    // The image made for the size at the owner's DPI, not a smaller one scaled up.
    const int size = Scaled(32);
    if (!icon_ || icon_->Size != size) {
        HANDLE icon =
            LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, size, size, LR_DEFAULTCOLOR);
        if (icon == nullptr) return;  // an executable without an icon shows none
        std::unique_ptr<SysIcon, SysIconDelete> loaded(
            new SysIcon{win::Icon(static_cast<HICON>(icon)), size});
        SendMessageW(Hwnd(handle_), STM_SETICON, reinterpret_cast<WPARAM>(loaded->Handle.Get()), 0);
        icon_ = std::move(loaded);  // the control let go of the previous icon
        return;
    }
    SendMessageW(Hwnd(handle_), STM_SETICON, reinterpret_cast<WPARAM>(icon_->Handle.Get()), 0);
}

}  // namespace plat
