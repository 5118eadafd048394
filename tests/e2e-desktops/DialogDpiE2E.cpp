// The settings dialog moved to monitors of other DPIs. The dialog runs in this process (its
// fonts are this process's objects, so the test reads them): opened on the dpi192 and dpi144
// desktops it records what every window looks like there; on the dpi96 desktop one dialog is
// taken 96 -> 192 -> 144 -> 96 by WM_DPICHANGED and must then look exactly like those.
// dialog-dpi.sh runs the three desktops in that order.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/Form.h"
#include "ui/UfrmSetting.h"

namespace {

// One window of the dialog as the system reports it: its rectangle relative to the dialog's
// client area and the character height of the font it draws with.
struct Look {
    std::wstring Class;
    std::wstring Text;
    RECT Rect{};
    LONG FontHeight = 0;
    bool Underline = false;
    friend bool operator==(const Look& a, const Look& b) {
        return a.Class == b.Class && a.Text == b.Text && EqualRect(&a.Rect, &b.Rect) &&
               a.FontHeight == b.FontHeight && a.Underline == b.Underline;
    }
};

std::string Utf8(const std::wstring& w) {
    std::string s(static_cast<std::size_t>(
                      WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr)),
                  '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, s.data(), static_cast<int>(s.size()), nullptr, nullptr);
    s.resize(s.size() - 1);
    return s;
}

std::wstring Wide(const std::string& s) {
    std::wstring w(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0)),
                   L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, w.data(), static_cast<int>(w.size()));
    w.resize(w.size() - 1);
    return w;
}

BOOL CALLBACK CollectChild(HWND h, LPARAM lp) {
    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
    return TRUE;
}

// The dialog's client size first, then every descendant in the system's order.
std::vector<Look> LookOf(HWND dialog) {
    std::vector<Look> out;
    RECT client{};
    GetClientRect(dialog, &client);
    out.push_back(Look{L"client", L"", client, 0, false});
    std::vector<HWND> children;
    EnumChildWindows(dialog, CollectChild, reinterpret_cast<LPARAM>(&children));
    for (HWND h : children) {
        Look l;
        wchar_t text[256] = {};
        GetClassNameW(h, text, 256);
        l.Class = text;
        GetWindowTextW(h, text, 256);
        l.Text = text;
        GetWindowRect(h, &l.Rect);
        MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&l.Rect), 2);
        LOGFONTW lf{};
        const auto font = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
        // Track bar, up-down and icon draw no text and keep no font.
        if (font != nullptr && GetObjectW(font, sizeof(lf), &lf) != sizeof(lf))
            ADD_FAILURE() << "a stale font";
        if (font == nullptr && !l.Text.empty())
            ADD_FAILURE() << "no font on " << Utf8(l.Class) << " " << Utf8(l.Text);
        l.FontHeight = lf.lfHeight;
        l.Underline = lf.lfUnderline != 0;
        out.push_back(l);
    }
    return out;
}

std::string Describe(const Look& l) {
    std::ostringstream s;
    s << Utf8(l.Class) << " \"" << Utf8(l.Text) << "\" (" << l.Rect.left << "," << l.Rect.top << ")-("
      << l.Rect.right << "," << l.Rect.bottom << ") font " << l.FontHeight
      << (l.Underline ? " underlined" : "");
    return s.str();
}

std::string LayoutFile(int dpi) {
    const char* dir = std::getenv("MARETO_LAYOUT_DIR");
    if (dir == nullptr) throw std::runtime_error("MARETO_LAYOUT_DIR is not set");
    return std::string(dir) + "/dialog-" + std::to_string(dpi) + ".txt";
}

// One window a line: class, text, rectangle, font height and underline, tab-separated.
void Save(const std::vector<Look>& looks, int dpi) {
    std::ofstream out(LayoutFile(dpi), std::ios::binary | std::ios::trunc);
    for (const Look& l : looks) {
        out << Utf8(l.Class) << '\t' << Utf8(l.Text) << '\t' << l.Rect.left << ' ' << l.Rect.top << ' '
            << l.Rect.right << ' ' << l.Rect.bottom << '\t' << l.FontHeight << ' ' << l.Underline << '\n';
    }
    if (!out) throw std::runtime_error("cannot write " + LayoutFile(dpi));
}

std::vector<Look> Load(int dpi) {
    std::ifstream in(LayoutFile(dpi), std::ios::binary);
    if (!in)
        throw std::runtime_error("no reference " + LayoutFile(dpi) + ": the dpi" + std::to_string(dpi) +
                                 " desktop runs first");
    std::vector<Look> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string cls, text, rect, font;
        std::getline(fields, cls, '\t');
        std::getline(fields, text, '\t');
        std::getline(fields, rect, '\t');
        std::getline(fields, font, '\t');
        Look l{Wide(cls), Wide(text), {}, 0, false};
        std::istringstream(rect) >> l.Rect.left >> l.Rect.top >> l.Rect.right >> l.Rect.bottom;
        int underline = 0;
        std::istringstream(font) >> l.FontHeight >> underline;
        l.Underline = underline != 0;
        out.push_back(l);
    }
    return out;
}

int SystemDpi() {
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi;
}

// The dialog as configuration mode opens it, without its modal loop.
class OpenDialog {
public:
    OpenDialog() {
        plat::ShowWindowHide(plat::Application::Instance().Handle());
        form_ = new TfrmSetting();
        form_->RunCreate();
        form_->Show();
        hwnd_ = reinterpret_cast<HWND>(form_->Handle());
    }
    ~OpenDialog() { plat::Form::Free(form_); }
    OpenDialog(const OpenDialog&) = delete;
    OpenDialog& operator=(const OpenDialog&) = delete;
    [[nodiscard]] HWND Window() const { return hwnd_; }

private:
    TfrmSetting* form_ = nullptr;
    HWND hwnd_ = nullptr;
};

void ExpectSameLook(const std::vector<Look>& live, const std::vector<Look>& reference) {
    ASSERT_EQ(live.size(), reference.size());
    for (std::size_t i = 0; i < live.size(); ++i) {
        EXPECT_TRUE(live[i] == reference[i]) << "window " << i << " is " << Describe(live[i])
                                             << "\n  opened there: " << Describe(reference[i]);
    }
}

TEST(DialogDpi, RecordsTheDialogOpenedAtThisDpi) {
    const int dpi = SystemDpi();
    ASSERT_NE(dpi, 96) << "the references come from the high-DPI desktops";
    OpenDialog dialog;
    const std::vector<Look> looks = LookOf(dialog.Window());
    // What is recorded is the scaled design, not some other layout.
    EXPECT_EQ(looks[0].Rect.right, (474 * dpi + 48) / 96);
    EXPECT_EQ(looks[0].Rect.bottom, (277 * dpi + 48) / 96);
    EXPECT_GT(looks.size(), 30u);
    Save(looks, dpi);
}

TEST(DialogDpi, FollowsDpiChangesToLookAsOpenedAtEachDpi) {
    ASSERT_EQ(SystemDpi(), 96);
    OpenDialog dialog;
    HWND w = dialog.Window();
    const std::vector<Look> at96 = LookOf(w);
    std::vector<HFONT> fontsBefore;
    std::vector<HWND> children;
    EnumChildWindows(w, CollectChild, reinterpret_cast<LPARAM>(&children));
    for (HWND h : children)
        if (auto f = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0))) fontsBefore.push_back(f);
    ASSERT_FALSE(fontsBefore.empty());
    int from = 96;
    for (const int dpi : {192, 144, 96}) {
        SCOPED_TRACE("to " + std::to_string(dpi) + " dpi");
        // As the system suggests it: the window's rectangle scaled, somewhere on the new monitor.
        RECT r{};
        GetWindowRect(w, &r);
        const RECT suggested{r.left + 40, r.top + 30, r.left + 40 + MulDiv(r.right - r.left, dpi, from),
                             r.top + 30 + MulDiv(r.bottom - r.top, dpi, from)};
        SendMessageW(w, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        ExpectSameLook(LookOf(w), dpi == 96 ? at96 : Load(dpi));
        GetWindowRect(w, &r);
        EXPECT_EQ(r.left, suggested.left);
        EXPECT_EQ(r.top, suggested.top);
        if (from == 96) {
            // The fonts of the DPI the dialog left are gone, not kept for the life of the process.
            for (HFONT f : fontsBefore) EXPECT_EQ(GetObjectType(f), 0u);
        }
        from = dpi;
    }
}

}  // namespace
