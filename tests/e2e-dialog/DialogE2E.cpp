// The settings dialog under Wine, worked from outside like a user or the screen-saver host
// would: through its windows' messages, from another process that owns it.
#include "../common/FileFaults.h"
#include "../common/HostShell.h"
#include "HostDriver.h"
#include "SaverProbe.h"

// commctrl.h needs windows.h, which HostDriver.h brings.
#include <commctrl.h>
#include <gtest/gtest.h>
#include <knownfolders.h>
#include <oleacc.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace e2e;
namespace fs = std::filesystem;

constexpr auto kDeadline = 120s;  // a process start under emulation on a busy machine can take a minute
constexpr wchar_t kCaption[] = L"設定とか（のつもり）";
constexpr char kDefaultFile[] =
    "[Scrsrv_Main]\r\nAddition=100\r\nFormation=1\r\n\r\n[Scrsrv_Mareto]\r\nTrain=131055\r\n\r\n";

std::wstring ClassOf(HWND h) {
    wchar_t name[64] = {};
    GetClassNameW(h, name, 64);
    return name;
}

LRESULT Send(HWND h, UINT msg, WPARAM w, LPARAM l) {
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(h, msg, w, l, SMTO_NORMAL, 60000, &result) == 0) {
        throw std::runtime_error("the dialog does not answer message " + std::to_string(msg));
    }
    return static_cast<LRESULT>(result);
}

std::wstring TextOf(HWND h) {
    wchar_t text[512] = {};
    Send(h, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
    return text;
}

void SetText(HWND h, const std::wstring& text) {
    Send(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// A named CALLBACK: on i686 a lambda does not convert to the stdcall WNDENUMPROC.
BOOL CALLBACK CollectChild(HWND h, LPARAM lp) {
    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
    return TRUE;
}

std::vector<HWND> Descendants(HWND parent) {
    std::vector<HWND> out;
    EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&out));
    return out;
}

// A visible top-level window of the process with this title (and, when given, class).
HWND FindTopWindow(const SaverProcess& p, const std::wstring& title, const wchar_t* cls = nullptr) {
    for (HWND h : p.VisibleTopWindows()) {
        wchar_t text[256] = {};
        GetWindowTextW(h, text, 256);
        if (title == text && (cls == nullptr || ClassOf(h) == cls)) return h;
    }
    return nullptr;
}

// A top-level window of the test's own that comes to the foreground when made: the host,
// whose window the dialog takes as its owner, or another program the user switches to.
class ForegroundWindow {
public:
    ForegroundWindow() {
        static ATOM atom = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"MaretoE2EOwner";
            return RegisterClassW(&wc);
        }();
        (void)atom;
        hwnd_ = CreateWindowExW(0, L"MaretoE2EOwner", L"Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300,
                                200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        // The dialog takes the foreground window as its owner: without it nothing is tested.
        if (!BringToFront()) {
            DestroyWindow(hwnd_);
            throw std::runtime_error("the window did not come to the foreground");
        }
    }
    ~ForegroundWindow() { DestroyWindow(hwnd_); }
    ForegroundWindow(const ForegroundWindow&) = delete;
    ForegroundWindow& operator=(const ForegroundWindow&) = delete;
    [[nodiscard]] HWND Get() const { return hwnd_; }
    bool BringToFront() const {
        SetForegroundWindow(hwnd_);
        return WaitUntil([&] { return GetForegroundWindow() == hwnd_; }, kDeadline);
    }

private:
    HWND hwnd_ = nullptr;
};

// The dialog's controls, found by class, style and text.
struct Dialog {
    HWND Window = nullptr;
    HWND Track = nullptr;
    HWND UpDown = nullptr;
    HWND SpeedEdit = nullptr;
    HWND FormationEdit = nullptr;
    HWND Ok = nullptr;
    HWND Cancel = nullptr;
    std::vector<HWND> Boxes;  // in series order, by caption
    std::vector<std::wstring> LabelTexts;

    explicit Dialog(HWND window) : Window(window) {
        const std::vector<HWND> all = Descendants(window);
        for (HWND h : all) {
            const std::wstring cls = ClassOf(h);
            if (cls == TRACKBAR_CLASSW) Track = h;
            if (cls == UPDOWN_CLASSW) UpDown = h;
        }
        if (Track == nullptr || UpDown == nullptr) throw std::runtime_error("dialog controls missing");
        FormationEdit = reinterpret_cast<HWND>(Send(UpDown, UDM_GETBUDDY, 0, 0));
        std::map<std::wstring, HWND> boxes;
        for (HWND h : all) {
            const std::wstring cls = ClassOf(h);
            const auto style = static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE));
            if (_wcsicmp(cls.c_str(), L"Edit") == 0 && IsWindowVisible(h) && GetParent(h) == GetParent(Track))
                SpeedEdit = h;
            if (_wcsicmp(cls.c_str(), L"Button") == 0 && (style & BS_TYPEMASK) == BS_AUTOCHECKBOX)
                boxes[TextOf(h)] = h;
            if (_wcsicmp(cls.c_str(), L"Static") == 0) LabelTexts.push_back(TextOf(h));
        }
        for (const wchar_t* caption :
             {L"A系", L"B系", L"C系", L"D系", L"E系", L"F系", L"G系", L"H系", L"J系", L"L系", L"N系", L"P系",
              L"Q系", L"S系", L"支線 T型", L"支線 U型", L"支線 V系"}) {
            Boxes.push_back(boxes.at(caption));
        }
        Ok = GetDlgItem(window, IDOK);
        Cancel = GetDlgItem(window, IDCANCEL);
        if (SpeedEdit == nullptr || Ok == nullptr || Cancel == nullptr)
            throw std::runtime_error("dialog controls missing");
    }

    [[nodiscard]] int Speed() const { return static_cast<int>(Send(Track, TBM_GETPOS, 0, 0)); }
    [[nodiscard]] std::uint32_t TickedMask() const {
        std::uint32_t mask = 0;
        for (std::size_t k = 0; k < Boxes.size(); ++k) {
            if (Send(Boxes[k], BM_GETCHECK, 0, 0) == BST_CHECKED) mask |= 1u << k;
        }
        return mask;
    }
    [[nodiscard]] bool HasLabel(const std::wstring& text) const {
        for (const auto& t : LabelTexts) {
            if (t == text) return true;
        }
        return false;
    }
};

// This user's own folder for the saver's settings, where a save goes that the saver's folder
// refuses.
fs::path UserSettingsFolder() {
    PWSTR folder = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DONT_VERIFY, nullptr, &folder))) {
        CoTaskMemFree(folder);
        throw std::runtime_error("no roaming application data folder");
    }
    const fs::path result = fs::path(folder) / L"Mareto";
    CoTaskMemFree(folder);
    return result;
}

class DialogE2E : public ::testing::Test {
protected:
    virtual fs::path Exe() const { return copy_.Exe(); }
    fs::path Ini() const { return fs::path(Exe()).replace_extension(L".ini"); }
    fs::path UserIni() const { return UserSettingsFolder() / Ini().filename(); }
    std::optional<std::string> ReadIni() const {
        std::ifstream in(Ini(), std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Starts the saver in configuration mode with the owner in the foreground; `told`, when
    // given, tells the saver what Wine cannot (SaverProbe) before it runs.
    void Start(const std::function<void(SaverProbe&)>& told = nullptr) {
        owner_ = std::make_unique<ForegroundWindow>();
        probe_.reset();
        saver_ = std::make_unique<SaverProcess>(Exe(), L"/c", told != nullptr);
        if (told == nullptr) return;
        probe_ = std::make_unique<SaverProbe>(*saver_);
        told(*probe_);
        saver_->Resume();
    }
    Dialog WaitForDialog() {
        HWND h = nullptr;
        if (!WaitUntil([&] { return (h = FindTopWindow(*saver_, kCaption)) != nullptr; }, kDeadline)) {
            throw std::runtime_error("the settings dialog did not appear");
        }
        return Dialog(h);
    }
    HWND WaitForErrorBox() {
        HWND h = nullptr;
        WaitUntil([&] { return (h = FindTopWindow(*saver_, L"Mareto", L"#32770")) != nullptr; }, kDeadline);
        return h;
    }
    static std::wstring BoxText(HWND box) {
        std::wstring all;
        for (HWND h : Descendants(box)) all += TextOf(h) + L"\n";
        return all;
    }
    void CloseErrorBox(HWND box) {
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box); }, kDeadline));
    }
    bool WaitExit() { return saver_->WaitExit(kDeadline); }
    // Every copy of the saver here bears the saver's own name, and so would share one copy of
    // the user's: a save that went there would change what every later test reads.
    void TearDown() override {
        saver_.reset();
        std::error_code ec;
        if (fs::remove(UserIni(), ec)) ADD_FAILURE() << "a save went to the user's own copy";
    }
    // Waits for a posted change to arrive.
    static bool WaitText(HWND h, const std::wstring& text) {
        return WaitUntil([&] { return TextOf(h) == text; }, kDeadline);
    }

    SaverCopy copy_;
    std::unique_ptr<ForegroundWindow> owner_;
    std::unique_ptr<SaverProcess> saver_;  // killed first, if still running
    std::unique_ptr<SaverProbe> probe_;    // its hooks go before it does
};

TEST_F(DialogE2E, WithoutSettingsShowsDefaultsDisablesOwnerAndOkWritesTheFile) {
    Start();
    Dialog d = WaitForDialog();
    EXPECT_EQ(d.Speed(), 100);
    EXPECT_EQ(Send(d.Track, TBM_GETRANGEMIN, 0, 0), 10);
    EXPECT_EQ(Send(d.Track, TBM_GETRANGEMAX, 0, 0), 300);
    EXPECT_EQ(TextOf(d.SpeedEdit), L"100");
    EXPECT_EQ(TextOf(d.FormationEdit), L"1");
    EXPECT_EQ(Send(d.UpDown, UDM_GETRANGE, 0, 0), MAKELONG(4, 1));  // screen taller than 600
    EXPECT_EQ(d.TickedMask(), 0x1FFEFu);
    for (std::size_t k = 0; k < d.Boxes.size(); ++k)
        EXPECT_EQ(IsWindowEnabled(d.Boxes[k]) != FALSE, k != 4) << k;
    EXPECT_TRUE(d.HasLabel(L"Maretoスクリーンセーバ Ver 1.0.0.0"));
    EXPECT_TRUE(d.HasLabel(L"https://mareto.example.jp/"));
    EXPECT_TRUE(d.HasLabel(L"info@mareto.example.jp"));
    EXPECT_FALSE(d.HasLabel(L"Copyright (C) ..."));  // replaced from the version resource
    EXPECT_EQ(GetWindow(d.Window, GW_OWNER), owner_->Get());
    EXPECT_FALSE(IsWindowEnabled(owner_->Get()));
    EXPECT_FALSE(fs::exists(Ini()));

    PostMessageW(d.Ok, BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitExit());
    EXPECT_EQ(ReadIni(), kDefaultFile);
    EXPECT_FALSE(fs::exists(UserIni())) << "a folder the user may write keeps the settings";
    EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(owner_->Get()) != FALSE; }, kDeadline));
}

TEST_F(DialogE2E, EditsAreCorrectedAtOnceAndEnterStoresTheResult) {
    Start();
    Dialog d = WaitForDialog();
    const struct {
        HWND Dialog::*Edit;
        const wchar_t* Typed;
        const wchar_t* Shown;
    } cases[] = {{&Dialog::SpeedEdit, L"", L"100"},      {&Dialog::SpeedEdit, L"1", L"10"},
                 {&Dialog::SpeedEdit, L"400", L"300"},   {&Dialog::SpeedEdit, L"abc", L"100"},
                 {&Dialog::SpeedEdit, L" 0x96", L"150"}, {&Dialog::FormationEdit, L"4", L"4"},
                 {&Dialog::FormationEdit, L"7", L"4"},   {&Dialog::FormationEdit, L"", L"1"},
                 {&Dialog::FormationEdit, L"3", L"3"},   {&Dialog::SpeedEdit, L"275", L"275"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "typed \"" << fs::path(c.Typed).string() << "\"");
        SetText(d.*c.Edit, c.Typed);
        EXPECT_EQ(TextOf(d.*c.Edit), c.Shown);
    }
    EXPECT_EQ(d.Speed(), 275);
    EXPECT_EQ(LOWORD(Send(d.UpDown, UDM_GETPOS, 0, 0)), 3);
    // Enter in an edit presses the default button.
    PostMessageW(d.SpeedEdit, WM_KEYDOWN, VK_RETURN, 0);
    PostMessageW(d.SpeedEdit, WM_KEYUP, VK_RETURN, 0);
    ASSERT_TRUE(WaitExit());
    EXPECT_EQ(ReadIni(),
              "[Scrsrv_Main]\r\nAddition=275\r\nFormation=3\r\n\r\n[Scrsrv_Mareto]\r\nTrain=131055\r\n\r\n");
}

TEST_F(DialogE2E, TrackBarMovesUpdateTheSpeedEdit) {
    Start();
    Dialog d = WaitForDialog();
    // A drag: the thumb moves, then the track bar tells its parent.
    Send(d.Track, TBM_SETPOS, TRUE, 250);
    Send(GetParent(d.Track), WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 250), reinterpret_cast<LPARAM>(d.Track));
    EXPECT_EQ(TextOf(d.SpeedEdit), L"250");
    const struct {
        WPARAM Key;
        const wchar_t* Shown;
    } keys[] = {{VK_END, L"300"}, {VK_PRIOR, L"250"}, {VK_HOME, L"10"}, {VK_RIGHT, L"11"}, {VK_NEXT, L"61"}};
    for (const auto& k : keys) {
        PostMessageW(d.Track, WM_KEYDOWN, k.Key, 0);
        PostMessageW(d.Track, WM_KEYUP, k.Key, 0);
        EXPECT_TRUE(WaitText(d.SpeedEdit, k.Shown)) << k.Key;
        EXPECT_EQ(TextOf(d.SpeedEdit), k.Shown);
    }
    EXPECT_EQ(d.Speed(), 61);
    // The up-down's arrow keys step the formation count through its edit.
    PostMessageW(d.FormationEdit, WM_KEYDOWN, VK_UP, 0);
    PostMessageW(d.FormationEdit, WM_KEYUP, VK_UP, 0);
    EXPECT_TRUE(WaitText(d.FormationEdit, L"2"));
    PostMessageW(d.Ok, BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitExit());
    EXPECT_EQ(ReadIni(),
              "[Scrsrv_Main]\r\nAddition=61\r\nFormation=2\r\n\r\n[Scrsrv_Mareto]\r\nTrain=131055\r\n\r\n");
}

TEST_F(DialogE2E, FileOfAnyStyleIsReadAndRewrittenCleanly) {
    copy_.WriteSettings(
        "; written by hand\r\n\r\n[Other.Program]\r\nName=Value\r\n\r\n[scrsrv_main]\r\n"
        "addition =  $C8  \r\n; a comment inside\r\nformation=   "
        "3\r\n\r\n[SCRSRV_MARETO]\r\ntrain=0x1000F\r\n");
    Start();
    Dialog d = WaitForDialog();
    EXPECT_EQ(TextOf(d.SpeedEdit), L"200");
    EXPECT_EQ(d.Speed(), 200);
    EXPECT_EQ(TextOf(d.FormationEdit), L"3");
    EXPECT_EQ(d.TickedMask(), 0x1000Fu);
    Send(d.Boxes[1], BM_CLICK, 0, 0);  // untick B
    Send(d.Boxes[8], BM_CLICK, 0, 0);  // tick J
    PostMessageW(d.Ok, BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitExit());
    EXPECT_EQ(ReadIni(),
              "[Other.Program]\r\nName=Value\r\n\r\n[scrsrv_main]\r\nAddition=200\r\nFormation=3\r\n\r\n"
              "[SCRSRV_MARETO]\r\nTrain=65805\r\n\r\n");
}

TEST_F(DialogE2E, CancelAndEscapeLeaveTheFileAlone) {
    const std::string original = "[Scrsrv_Main]\r\nAddition=20\r\n";
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Esc" : "Cancel");
        copy_.WriteSettings(original);
        Start();
        Dialog d = WaitForDialog();
        SetText(d.SpeedEdit, L"250");
        Send(d.Boxes[0], BM_CLICK, 0, 0);
        if (escape) {
            PostMessageW(d.Track, WM_KEYDOWN, VK_ESCAPE, 0);
            PostMessageW(d.Track, WM_KEYUP, VK_ESCAPE, 0);
        } else {
            PostMessageW(d.Cancel, BM_CLICK, 0, 0);
        }
        ASSERT_TRUE(WaitExit());
        EXPECT_EQ(ReadIni(), original);
        EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(owner_->Get()) != FALSE; }, kDeadline));
    }
}

// COM on this thread for as long as the object lives, as oleacc wants it.
class ComApartment {
public:
    ComApartment() {
        if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
            throw std::runtime_error("COM does not start");
    }
    ~ComApartment() { CoUninitialize(); }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
};

// The name a screen reader reads for a window, from the system's accessibility.
std::wstring AccessibleName(HWND h) {
    IAccessible* acc = nullptr;
    const HRESULT made = AccessibleObjectFromWindow(h, static_cast<DWORD>(OBJID_CLIENT),
                                                    __uuidof(IAccessible), reinterpret_cast<void**>(&acc));
    if (FAILED(made) || acc == nullptr) {
        throw std::runtime_error("no accessible object for a control: " + std::to_string(made));
    }
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    const HRESULT hr = acc->get_accName(self, &name);
    acc->Release();
    std::wstring out = SUCCEEDED(hr) && name != nullptr ? std::wstring(name, SysStringLen(name)) : L"";
    SysFreeString(name);
    return out;
}

// Each control of the speed and the count reads to a screen reader with its group's caption.
// The system's accessibility takes the name of a control without text of its own from the
// static text right before it in z-order; a group box does not serve, so an unseen label
// stands there. Wine's takes an edit's name from that label as Windows does; for a track bar
// or an up-down it reads only the control's own text, so for those the label's place is what
// is checked here.
TEST_F(DialogE2E, SpeedAndCountControlsReadWithTheirGroupsCaption) {
    Start();
    Dialog d = WaitForDialog();
    const struct {
        const char* Name;
        HWND Control;
        const wchar_t* Caption;
        bool EditNamedByWine;
    } cases[] = {{"track bar", d.Track, L"最高進行速度", false},
                 {"speed edit", d.SpeedEdit, L"最高進行速度", true},
                 {"up-down", d.UpDown, L"走行編成数", false},
                 {"formation edit", d.FormationEdit, L"走行編成数", true}};
    const ComApartment com;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        HWND label = GetWindow(c.Control, GW_HWNDPREV);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(_wcsicmp(ClassOf(label).c_str(), L"Static"), 0);
        EXPECT_EQ(TextOf(label), c.Caption);
        EXPECT_FALSE(IsWindowVisible(label));
        if (c.EditNamedByWine) {
            EXPECT_EQ(AccessibleName(c.Control), c.Caption);
        }
    }
    PostMessageW(d.Cancel, BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitExit());
}

// How a link label looks on screen: its text colour and whether a full row of it is that
// colour (the underline).
struct LinkLook {
    int Link = 0;  // pixels in the system's link colour
    int Purple = 0;
    bool Underlined = false;
};

LinkLook LookAt(HWND label) {
    RECT r{};
    GetWindowRect(label, &r);
    const Screenshot s = CaptureScreen(r);
    LinkLook look;
    const COLORREF hot = GetSysColor(COLOR_HOTLIGHT);
    const std::uint32_t link = (std::uint32_t{GetRValue(hot)} << 16) | (GetGValue(hot) << 8) | GetBValue(hot);
    for (int y = r.top; y < r.bottom; ++y) {
        int coloured = 0;
        for (int x = r.left; x < r.right; ++x) {
            const std::uint32_t p = s.At(x - s.Left, y - s.Top) & 0xFFFFFF;
            if (p == link) ++look.Link, ++coloured;
            if (p == 0x800080) ++look.Purple, ++coloured;
        }
        if (coloured * 10 >= (r.right - r.left) * 9) look.Underlined = true;
    }
    return look;
}

// The system's link colour set to one of the test's own for the object's life, as a theme
// would set it, so that a colour the program chose itself would show.
class LinkColourSet {
public:
    explicit LinkColourSet(COLORREF colour) : old_(GetSysColor(COLOR_HOTLIGHT)) { Set(colour); }
    ~LinkColourSet() { Set(old_); }
    LinkColourSet(const LinkColourSet&) = delete;
    LinkColourSet& operator=(const LinkColourSet&) = delete;

private:
    static void Set(COLORREF colour) {
        const INT element = COLOR_HOTLIGHT;
        SetSysColors(1, &element, &colour);
    }
    COLORREF old_;
};

TEST_F(DialogE2E, LinkLabelIsPurpleUnderThePointerAndInTheSystemsLinkColourAfter) {
    const LinkColourSet theme(RGB(0x10, 0x70, 0xD0));
    ASSERT_EQ(GetSysColor(COLOR_HOTLIGHT), RGB(0x10, 0x70, 0xD0));
    Start();
    Dialog d = WaitForDialog();
    HWND link = nullptr;
    for (HWND h : Descendants(d.Window)) {
        if (TextOf(h) == L"https://mareto.example.jp/") link = h;
    }
    ASSERT_NE(link, nullptr);
    RECT r{};
    GetWindowRect(link, &r);
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 5, GetSystemMetrics(SM_CYSCREEN) - 5);
    ASSERT_TRUE(WaitUntil(
        [&] {
            const LinkLook l = LookAt(link);
            return l.Link > 0 && l.Underlined;
        },
        kDeadline));

    const POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ASSERT_EQ(WindowFromPoint(middle), link) << "the label is not the window under the pointer there";
    SetCursorPos(middle.x, middle.y);
    EXPECT_TRUE(WaitUntil(
        [&] {
            const LinkLook l = LookAt(link);
            return l.Purple > 0 && l.Link == 0 && l.Underlined;
        },
        kDeadline));
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 5, GetSystemMetrics(SM_CYSCREEN) - 5);
    EXPECT_TRUE(WaitUntil(
        [&] {
            const LinkLook l = LookAt(link);
            return l.Link > 0 && l.Purple == 0 && !l.Underlined;
        },
        kDeadline));
    PostMessageW(d.Cancel, BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitExit());
}

// Holds the settings file so that it cannot be replaced: by its read-only attribute or by
// an open handle that shares nothing.
class FileLock {
public:
    FileLock(const fs::path& path, bool readOnlyAttribute) : path_(path), attribute_(readOnlyAttribute) {
        if (attribute_) {
            SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_READONLY);
        } else {
            handle_ = CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
        }
    }
    ~FileLock() { Release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    void Release() {
        if (attribute_) SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        attribute_ = false;
    }
    [[nodiscard]] bool Held() const { return attribute_ || handle_ != INVALID_HANDLE_VALUE; }

private:
    fs::path path_;
    bool attribute_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

TEST_F(DialogE2E, UnwritableFileOnOkIsReportedAndTheDialogStaysOpen) {
    const std::string original = "[Scrsrv_Main]\r\nAddition=20\r\n";
    for (const bool attribute : {true, false}) {
        SCOPED_TRACE(attribute ? "read-only attribute" : "exclusive handle");
        copy_.WriteSettings(original);
        // A read-only file of the user's own, which they may make writable again: Wine's rights,
        // made from the file's Unix mode, would say that nobody may write it.
        Start([&](SaverProbe& p) {
            if (attribute) p.ReportRights(Ini(), testutil::kUsersOwnFile);
        });
        Dialog d = WaitForDialog();
        SetText(d.SpeedEdit, L"250");
        FileLock lock(Ini(), attribute);
        ASSERT_TRUE(lock.Held());
        PostMessageW(d.Ok, BM_CLICK, 0, 0);
        HWND box = WaitForErrorBox();
        ASSERT_NE(box, nullptr);
        EXPECT_NE(BoxText(box).find(Ini().filename().wstring()), std::wstring::npos)
            << fs::path(BoxText(box)).string();
        CloseErrorBox(box);
        EXPECT_TRUE(IsWindow(d.Window));
        EXPECT_TRUE(saver_->Running());
        EXPECT_EQ(TextOf(d.SpeedEdit), L"250");
        lock.Release();
        EXPECT_EQ(ReadIni(), original);
        PostMessageW(d.Ok, BM_CLICK, 0, 0);
        ASSERT_TRUE(WaitExit());
        EXPECT_EQ(
            ReadIni(),
            "[Scrsrv_Main]\r\nAddition=250\r\nFormation=1\r\n\r\n[Scrsrv_Mareto]\r\nTrain=131055\r\n\r\n");
    }
}

// The input state of the dialog's thread as the system keeps it: its active window and the
// window with the keyboard focus (null while the thread has none).
GUITHREADINFO InputOf(HWND dialog) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info))
        throw std::runtime_error("no input state for the dialog's thread");
    return info;
}

HWND FocusIn(HWND dialog) {
    return InputOf(dialog).hwndFocus;
}

// Presses a key in the window that has the focus in the dialog.
void PressInDialog(HWND dialog, WPARAM key) {
    const HWND focus = FocusIn(dialog);
    PostMessageW(focus, WM_KEYDOWN, key, 0);
    PostMessageW(focus, WM_KEYUP, key, 0);
}

// Presses Tab in the dialog; the window the focus moves to, or null when it does not move.
HWND Tab(HWND dialog) {
    const HWND focus = FocusIn(dialog);
    if (focus == nullptr) return nullptr;
    PressInDialog(dialog, VK_TAB);
    if (!WaitUntil([&] { return FocusIn(dialog) != focus; }, kDeadline)) return nullptr;
    return FocusIn(dialog);
}

// Presses Tab in the dialog until `target` has the focus; false when it never gets there.
bool TabTo(HWND dialog, HWND target) {
    for (int presses = 0; presses < 40; ++presses) {
        if (FocusIn(dialog) == target) return true;
        if (Tab(dialog) == nullptr) return false;
    }
    return false;
}

// The dialog's window is not a dialog of the system's dialog manager, which would keep the
// focused control over a deactivation by itself: the user who switches to another program and
// back, or closes the error box, carries on typing where they were.
TEST_F(DialogE2E, FocusComesBackToItsControlAfterAnotherWindowAndAfterTheErrorBox) {
    const std::string original = "[Scrsrv_Main]\r\nAddition=20\r\n";
    copy_.WriteSettings(original);
    // A read-only file of the user's own (Wine's rights would say nobody may write it), so that
    // OK shows the error box and the dialog stays.
    Start([&](SaverProbe& p) { p.ReportRights(Ini(), testutil::kUsersOwnFile); });
    Dialog d = WaitForDialog();
    ASSERT_TRUE(WaitUntil([&] { return FocusIn(d.Window) != nullptr; }, kDeadline));
    const auto activateDialog = [&] {
        SetForegroundWindow(d.Window);
        return WaitUntil([&] { return GetForegroundWindow() == d.Window && FocusIn(d.Window) != nullptr; },
                         kDeadline);
    };
    const ForegroundWindow other;
    ASSERT_TRUE(activateDialog());
    FileLock lock(Ini(), true);
    ASSERT_TRUE(lock.Held());
    const std::pair<const char*, HWND> targets[] = {{"track bar", d.Track},
                                                    {"speed edit", d.SpeedEdit},
                                                    {"check box J", d.Boxes[8]},
                                                    {"formation edit", d.FormationEdit}};
    for (const auto& [name, control] : targets) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(TabTo(d.Window, control));

        ASSERT_TRUE(other.BringToFront());
        ASSERT_TRUE(WaitUntil([&] { return InputOf(d.Window).hwndActive != d.Window; }, kDeadline));
        ASSERT_TRUE(activateDialog());
        EXPECT_TRUE(WaitUntil([&] { return FocusIn(d.Window) == control; }, kDeadline));
        EXPECT_EQ(FocusIn(d.Window), control);

        // Enter presses OK, the file cannot be written, and the error box has the keyboard.
        PostMessageW(control, WM_KEYDOWN, VK_RETURN, 0);
        PostMessageW(control, WM_KEYUP, VK_RETURN, 0);
        HWND box = WaitForErrorBox();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(WaitUntil([&] { return IsChild(box, FocusIn(d.Window)) != FALSE; }, kDeadline));
        CloseErrorBox(box);
        EXPECT_TRUE(WaitUntil([&] { return FocusIn(d.Window) == control; }, kDeadline));
        EXPECT_EQ(FocusIn(d.Window), control);
    }
    lock.Release();
    PostMessageW(d.Cancel, BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitExit());
    EXPECT_EQ(ReadIni(), original);
}

// The Unix path of a file, which Wine's own settings name programs by.
std::wstring UnixPath(const fs::path& path) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr) throw std::runtime_error("not running under Wine");
    char* name = unixName(path.c_str());
    if (name == nullptr) throw std::runtime_error("no Unix path for " + path.string());
    const std::string narrow = name;
    HeapFree(GetProcessHeap(), 0, name);
    return fs::path(narrow).wstring();
}

// Wine opens a link with the first program of the lists in its per-user settings
// (HKCU\Software\Wine\WineBrowser: "Browsers" for web pages, "Mailers" for mail). A script
// of the test's own takes their place while it lives and writes down each link it is given;
// the lists come back as they were.
class RecordingBrowser {
public:
    RecordingBrowser() {
        const fs::path script = dir_.Path() / "open-link.sh";
        std::ofstream(script, std::ios::binary)
            << "printf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened.txt\"\n";
        const std::wstring command = L"/bin/sh " + UnixPath(script);
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                            &key_, &created_) != ERROR_SUCCESS) {
            throw std::runtime_error("Wine's browser settings cannot be opened");
        }
        for (auto& [name, saved] : saved_) {
            wchar_t value[1024] = {};
            DWORD size = sizeof(value) - sizeof(wchar_t);
            DWORD type = 0;
            if (RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
                    ERROR_SUCCESS &&
                type == REG_SZ) {
                saved = value;
            }
            RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                           static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
        }
    }
    ~RecordingBrowser() {
        for (const auto& [name, saved] : saved_) {
            if (saved) {
                RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(saved->c_str()),
                               static_cast<DWORD>((saved->size() + 1) * sizeof(wchar_t)));
            } else {
                RegDeleteValueW(key_, name);
            }
        }
        RegCloseKey(key_);
        if (created_ == REG_CREATED_NEW_KEY) RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
    }
    RecordingBrowser(const RecordingBrowser&) = delete;
    RecordingBrowser& operator=(const RecordingBrowser&) = delete;

    // The links opened so far, in order.
    [[nodiscard]] std::vector<std::string> Opened() const {
        std::vector<std::string> links;
        std::ifstream in(dir_.Path() / "opened.txt");
        for (std::string line; std::getline(in, line);) links.push_back(line);
        return links;
    }

private:
    static constexpr wchar_t kKey[] = L"Software\\Wine\\WineBrowser";
    testutil::TempDir dir_{"links"};
    HKEY key_ = nullptr;
    DWORD created_ = 0;
    std::pair<const wchar_t*, std::optional<std::wstring>> saved_[2] = {{L"Browsers", std::nullopt},
                                                                        {L"Mailers", std::nullopt}};
};

// A window of the dialog by its text.
HWND ChildWithText(HWND dialog, const std::wstring& text) {
    for (HWND h : Descendants(dialog)) {
        if (TextOf(h) == text) return h;
    }
    return nullptr;
}

// Whether the top row of a label shows anything but the dialog's face: the focus rectangle,
// as no text reaches that row.
bool TopRowMarked(HWND label) {
    RECT r{};
    GetWindowRect(label, &r);
    const Screenshot s = CaptureScreen(RECT{r.left, r.top, r.right, r.top + 1});
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const std::uint32_t faceRgb =
        (std::uint32_t{GetRValue(face)} << 16) | (GetGValue(face) << 8) | GetBValue(face);
    for (int x = 0; x < s.Width; ++x) {
        if ((s.At(x, 0) & 0xFFFFFF) != faceRgb) return true;
    }
    return false;
}

// A screen reader finds each link a link: its role, its state, and a default action that
// follows it as a click does, without pressing OK.
TEST_F(DialogE2E, LinksAreLinksToAssistiveTechnology) {
    const RecordingBrowser browser;
    Start();
    Dialog d = WaitForDialog();
    const ComApartment com;
    const struct {
        const wchar_t* Text;
        const char* Opened;
    } links[] = {{L"info@mareto.example.jp", "mailto:info@mareto.example.jp"},
                 {L"https://mareto.example.jp/", "https://mareto.example.jp/"}};
    std::vector<std::string> opened;
    for (const auto& l : links) {
        SCOPED_TRACE(testing::Message() << l.Opened);
        const HWND h = ChildWithText(d.Window, l.Text);
        ASSERT_NE(h, nullptr);
        IAccessible* acc = nullptr;
        ASSERT_HRESULT_SUCCEEDED(AccessibleObjectFromWindow(h, static_cast<DWORD>(OBJID_CLIENT),
                                                            __uuidof(IAccessible), reinterpret_cast<void**>(&acc)));
        VARIANT self{};
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        VARIANT role{};
        VARIANT state{};
        BSTR name = nullptr;
        BSTR action = nullptr;
        EXPECT_HRESULT_SUCCEEDED(acc->get_accRole(self, &role));
        EXPECT_EQ(role.vt, VT_I4);
        EXPECT_EQ(role.lVal, ROLE_SYSTEM_LINK);
        EXPECT_HRESULT_SUCCEEDED(acc->get_accState(self, &state));
        EXPECT_NE(state.lVal & STATE_SYSTEM_LINKED, 0);
        EXPECT_NE(state.lVal & STATE_SYSTEM_FOCUSABLE, 0);
        EXPECT_HRESULT_SUCCEEDED(acc->get_accName(self, &name));
        EXPECT_EQ(name != nullptr ? std::wstring(name) : L"", l.Text);
        EXPECT_HRESULT_SUCCEEDED(acc->get_accDefaultAction(self, &action));
        EXPECT_GT(SysStringLen(action), 0u);
        EXPECT_HRESULT_SUCCEEDED(acc->accDoDefaultAction(self));
        SysFreeString(name);
        SysFreeString(action);
        acc->Release();
        opened.push_back(l.Opened);
        EXPECT_TRUE(WaitUntil([&] { return browser.Opened() == opened; }, kDeadline));
    }
    EXPECT_TRUE(IsWindow(d.Window)) << "the dialog closed";
    PostMessageW(d.Cancel, BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitExit());
}

// The links are the last stops of Tab, in the order they show; the one with the focus has a
// focus rectangle, and Enter or Space opens it as a click does, without pressing OK.
TEST_F(DialogE2E, LinksAreReachedWithTabAndOpenWithEnterOrSpace) {
    const RecordingBrowser browser;
    Start();
    Dialog d = WaitForDialog();
    const HWND mail = ChildWithText(d.Window, L"info@mareto.example.jp");
    const HWND uri = ChildWithText(d.Window, L"https://mareto.example.jp/");
    ASSERT_NE(mail, nullptr);
    ASSERT_NE(uri, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return FocusIn(d.Window) != nullptr; }, kDeadline));
    ASSERT_TRUE(TabTo(d.Window, d.FormationEdit));
    EXPECT_FALSE(TopRowMarked(mail));
    EXPECT_EQ(Tab(d.Window), mail);
    EXPECT_TRUE(WaitUntil([&] { return TopRowMarked(mail); }, kDeadline));
    EXPECT_EQ(Tab(d.Window), uri);
    EXPECT_TRUE(WaitUntil([&] { return TopRowMarked(uri) && !TopRowMarked(mail); }, kDeadline));
    EXPECT_EQ(Tab(d.Window), d.Ok);
    EXPECT_TRUE(WaitUntil([&] { return !TopRowMarked(uri); }, kDeadline));

    const struct {
        HWND Link;
        WPARAM Key;
        const char* Opened;
    } presses[] = {{mail, VK_RETURN, "mailto:info@mareto.example.jp"},
                   {uri, VK_RETURN, "https://mareto.example.jp/"},
                   {mail, VK_SPACE, "mailto:info@mareto.example.jp"},
                   {uri, VK_SPACE, "https://mareto.example.jp/"}};
    std::vector<std::string> opened;
    for (const auto& p : presses) {
        SCOPED_TRACE(testing::Message() << p.Opened << (p.Key == VK_RETURN ? " by Enter" : " by Space"));
        ASSERT_TRUE(TabTo(d.Window, p.Link));
        PressInDialog(d.Window, p.Key);
        opened.push_back(p.Opened);
        EXPECT_TRUE(WaitUntil([&] { return browser.Opened().size() >= opened.size(); }, kDeadline));
        EXPECT_EQ(browser.Opened(), opened);
    }
    EXPECT_TRUE(saver_->Running());
    EXPECT_FALSE(fs::exists(Ini()));  // Enter on a link did not press OK
    PostMessageW(d.Cancel, BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitExit());
}

TEST_F(DialogE2E, UnreadableFileIsReportedAndTheDialogOpensWithDefaults) {
    copy_.WriteSettings("[Scrsrv_Main]\r\nAddition=20\r\n");
    FileLock lock(Ini(), false);
    Start();
    HWND box = WaitForErrorBox();
    ASSERT_NE(box, nullptr);
    EXPECT_NE(BoxText(box).find(Ini().filename().wstring()), std::wstring::npos);
    CloseErrorBox(box);
    Dialog d = WaitForDialog();
    EXPECT_EQ(TextOf(d.SpeedEdit), L"100");
    EXPECT_EQ(d.Speed(), 100);
    EXPECT_EQ(TextOf(d.FormationEdit), L"1");
    EXPECT_EQ(d.TickedMask(), 0x1FFEFu);
    EXPECT_TRUE(d.HasLabel(L"Maretoスクリーンセーバ Ver 1.0.0.0"));
    lock.Release();
    PostMessageW(d.Cancel, BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitExit());
    EXPECT_EQ(ReadIni(), "[Scrsrv_Main]\r\nAddition=20\r\n");
}

}  // namespace

namespace {

// The version strings come from the running module, not from its file: a 32-bit saver in
// System32 on 64-bit Windows cannot open its own path (the File System Redirector), and
// neither can a saver whose file has gone since it started.
TEST_F(DialogE2E, VersionStringsShowWhenTheSaverFileCannotBeOpenedAnyMore) {
    owner_ = std::make_unique<ForegroundWindow>();
    saver_ = std::make_unique<SaverProcess>(copy_.Exe(), L"/c", true);
    const fs::path moved = fs::path(copy_.Exe()).replace_extension(L".gone");
    ASSERT_TRUE(MoveFileW(copy_.Exe().c_str(), moved.c_str())) << GetLastError();
    ASSERT_FALSE(fs::exists(copy_.Exe()));
    saver_->Resume();
    HWND dialog = nullptr, box = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            dialog = FindTopWindow(*saver_, kCaption);
            box = FindTopWindow(*saver_, L"Mareto", L"#32770");
            return dialog != nullptr || box != nullptr;
        },
        kDeadline));
    ASSERT_EQ(box, nullptr) << "an error box: " << BoxText(box);
    const Dialog d(dialog);
    EXPECT_TRUE(d.HasLabel(L"Maretoスクリーンセーバ Ver 1.0.0.0"));
    EXPECT_TRUE(d.HasLabel(L"Copyright (C) 2026 Mareto Project"));
    PostMessageW(d.Cancel, BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitExit());
}

}  // namespace

namespace {

// The saver where the user may not write (System32 for most users): its folder takes no new
// file, and an administrator's settings file in it takes no writes. The saver copy has a name
// of its own, so that its user copy is this test's alone.
class ProtectedSaver : public DialogE2E {
protected:
    static fs::path Root() { return fs::path(MARETO_BINARY_DIR) / "tests" / "e2e-dialog" / "protected"; }
    void SetUp() override {
        static int counter = 0;
        const std::wstring id = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
        dir_ = Root() / id;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const fs::path original(MARETO_SCR_PATH);
        exe_ = dir_ / (original.stem().wstring() + L"-" + id + original.extension().wstring());
        fs::copy_file(original, exe_);
    }
    void TearDown() override {
        saver_.reset();
        std::error_code ec;
        fs::remove(UserIni(), ec);
        fs::remove(UserSettingsFolder(), ec);  // only when nothing else is in it
        fs::remove_all(dir_, ec);
    }
    fs::path Exe() const override { return exe_; }
    static std::optional<std::string> Bytes(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir_;
    fs::path exe_;
};

TEST_F(ProtectedSaver, OkKeepsTheSettingsInTheUsersCopyWhichTheNextDialogAndTheSaverUse) {
    struct Case {
        const char* Name;
        std::optional<std::string> Administrators;  // the file beside the saver, if any
        const wchar_t* ShownSpeed;
        std::uint32_t ShownMask;
        std::vector<std::size_t> Toggle;  // boxes clicked before OK
        std::uint32_t SavedMask;
        std::string Saved;
    };
    std::vector<std::size_t> everyBox;
    for (std::size_t k = 0; k < 17; ++k) {
        if (k != 4) everyBox.push_back(k);
    }
    const std::vector<Case> cases = {
        {"the administrator's file",
         "[Scrsrv_Main]\r\nAddition=20\r\n[Scrsrv_Mareto]\r\nTrain=0\r\n",
         L"20",
         0,
         {0},
         1,
         "[Scrsrv_Main]\r\nAddition=250\r\nFormation=1\r\n\r\n[Scrsrv_Mareto]\r\nTrain=1\r\n\r\n"},
        {"no file, and none may be made", std::nullopt, L"100", 0x1FFEF, everyBox, 0,
         "[Scrsrv_Main]\r\nAddition=250\r\nFormation=1\r\n\r\n[Scrsrv_Mareto]\r\nTrain=0\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::error_code ec;
        fs::remove(UserIni(), ec);
        fs::remove(Ini(), ec);
        if (c.Administrators) {
            std::ofstream(Ini(), std::ios::binary | std::ios::trunc) << *c.Administrators;
        }
        const testutil::Immutable folder(dir_, Root() / "host");
        REQUIRE_FLAG(folder);
        std::optional<testutil::Immutable> file;
        if (c.Administrators) {
            file.emplace(Ini(), Root() / "host");
            REQUIRE_FLAG(*file);
        }

        Start();
        {
            Dialog d = WaitForDialog();
            EXPECT_EQ(TextOf(d.SpeedEdit), c.ShownSpeed);
            EXPECT_EQ(d.TickedMask(), c.ShownMask);
            SetText(d.SpeedEdit, L"250");
            for (const std::size_t k : c.Toggle) Send(d.Boxes.at(k), BM_CLICK, 0, 0);
            PostMessageW(d.Ok, BM_CLICK, 0, 0);
        }
        HWND box = nullptr;
        ASSERT_TRUE(WaitUntil(
            [&] {
                return !saver_->Running() || (box = FindTopWindow(*saver_, L"Mareto", L"#32770")) != nullptr;
            },
            kDeadline));
        ASSERT_EQ(box, nullptr) << fs::path(BoxText(box)).string();
        ASSERT_TRUE(WaitExit());
        EXPECT_EQ(Bytes(UserIni()), c.Saved);
        EXPECT_EQ(Bytes(Ini()), c.Administrators);

        Start();
        {
            Dialog d = WaitForDialog();
            EXPECT_EQ(TextOf(d.SpeedEdit), L"250");
            EXPECT_EQ(d.TickedMask(), c.SavedMask);
            PostMessageW(d.Cancel, BM_CLICK, 0, 0);
        }
        ASSERT_TRUE(WaitExit());
        owner_.reset();

        // The saver reads the same copy: the administrator's file ran no trains, the user's
        // does; and the other way round.
        MoveCursor(5, 5);
        saver_ = std::make_unique<SaverProcess>(Exe(), L"/s");
        ASSERT_NE(WaitForSaverWindow(*saver_, kDeadline), nullptr);
        if (c.SavedMask != 0) {
            EXPECT_TRUE(WaitUntil([] { return !NonBlackBands(CaptureScreen()).empty(); }, 60s))
                << "no train appeared";
        } else {
            const auto end = std::chrono::steady_clock::now() + 3s;
            while (std::chrono::steady_clock::now() < end) {
                EXPECT_TRUE(NonBlackBands(CaptureScreen()).empty());
                PumpFor(250ms);
            }
        }
        PressKey(VK_SPACE);
        EXPECT_TRUE(WaitExit());
    }
}

// An administrator who protects the defaults with the read-only attribute, which standard users
// may not lift: OK keeps the user's settings in their own copy, as where the folder refuses.
TEST_F(ProtectedSaver, AReadOnlyFileTheUserMayNotMakeWritableSendsOkToTheUsersCopy) {
    const std::string administrators = "[Scrsrv_Main]\r\nAddition=20\r\n";
    std::ofstream(Ini(), std::ios::binary | std::ios::trunc) << administrators;
    ASSERT_TRUE(SetFileAttributesW(Ini().c_str(), FILE_ATTRIBUTE_READONLY));
    const testutil::Immutable folder(dir_, Root() / "host");
    REQUIRE_FLAG(folder);
    // Owner and group the administrators; everyone may read, nobody else may do more.
    Start([&](SaverProbe& p) { p.ReportRights(Ini(), L"O:BAG:BAD:(A;;FR;;;WD)"); });
    {
        Dialog d = WaitForDialog();
        EXPECT_EQ(TextOf(d.SpeedEdit), L"20");
        SetText(d.SpeedEdit, L"250");
        PostMessageW(d.Ok, BM_CLICK, 0, 0);
    }
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] { return !saver_->Running() || (box = FindTopWindow(*saver_, L"Mareto", L"#32770")) != nullptr; },
        kDeadline));
    ASSERT_EQ(box, nullptr) << fs::path(BoxText(box)).string();
    ASSERT_TRUE(WaitExit());
    EXPECT_EQ(Bytes(UserIni()),
              "[Scrsrv_Main]\r\nAddition=250\r\nFormation=1\r\n\r\n[Scrsrv_Mareto]\r\nTrain=131055\r\n\r\n");
    EXPECT_EQ(Bytes(Ini()), administrators);
    SetFileAttributesW(Ini().c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
