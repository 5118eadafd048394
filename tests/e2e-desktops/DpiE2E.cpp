// The saver and the settings dialog at 96, 144 and 192 dpi (tools/desktop.sh brings each
// desktop up with a Wine prefix of that LogPixels; ctest runs one desktop per entry). Trains
// are drawn k times larger, k the integer nearest dpi / 96, every sprite pixel a k×k block;
// the dialog scales without cutting off or overlapping anything.
#include "DesktopDriver.h"

// commctrl.h needs windows.h, which DesktopDriver.h brings.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

using namespace e2e;

namespace {

constexpr auto kStart = 30s;
constexpr int kSpriteHeight = 52;

struct Scale {
    const char* Name;
    int Dpi;
    int K;
};

void PrintTo(const Scale& s, std::ostream* os) {
    *os << s.Name;
}

class AtDpi : public testing::TestWithParam<Scale> {
protected:
    void SetUp() override {
        BecomeDpiAware();
        HDC dc = GetDC(nullptr);
        const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
        ReleaseDC(nullptr, dc);
        // The desktop is the one this row describes, or nothing below means anything.
        ASSERT_EQ(dpi, GetParam().Dpi);
    }
};

// What the pictures of a scaled animation showed.
struct ScaledLook {
    int Pictures = 0;     // with a train in them
    int TallestBand = 0;  // rows
};

// Checks one picture of trains drawn at k pixels per sprite pixel, the window's client origin
// at (originX, originY) of the picture: every lit band starts and ends on the k grid and is at
// most one scaled sprite high, and every k×k block of the grid is one colour.
void CheckScaledPicture(const Screenshot& s, int originX, int originY, int k, ScaledLook& look) {
    const std::vector<Band> bands = LitBands(s);
    if (bands.empty()) return;
    ++look.Pictures;
    // One report per picture is enough.
    const testing::ScopedTrace trace(__FILE__, __LINE__, "picture " + std::to_string(look.Pictures));
    for (const Band& b : bands) {
        look.TallestBand = std::max(look.TallestBand, b.Bottom - b.Top);
        if ((b.Top - s.Top - originY) % k != 0 || (b.Bottom - s.Top - originY) % k != 0 ||
            b.Bottom - b.Top > kSpriteHeight * k) {
            ADD_FAILURE() << "rows " << b.Top << " to " << b.Bottom << " are no scaled lane";
            return;
        }
        for (int y = b.Top - s.Top; y + k <= b.Bottom - s.Top; y += k) {
            for (int x = originX % k; x + k <= s.Width; x += k) {
                const std::uint32_t first = s.At(x, y);
                for (int dy = 0; dy < k; ++dy)
                    for (int dx = 0; dx < k; ++dx)
                        if (s.At(x + dx, y + dy) != first) {
                            ADD_FAILURE()
                                << "the block at " << s.Left + x << "," << s.Top + y << " is not one colour";
                            return;
                        }
            }
        }
    }
}

TEST_P(AtDpi, SaverDrawsEverySpritePixelAsABlock) {
    const int k = GetParam().K;
    SaverCopy copy;
    copy.WriteSettings("[Scrsrv_Main]\r\nFormation=4\r\nAddition=300\r\n");
    MoveCursor(5, 5);
    SaverProcess saver(copy.Exe(), L"/s");
    HWND w = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (HWND h : saver.VisibleTopWindows()) {
                RECT r{};
                GetWindowRect(h, &r);
                if (r.right - r.left > 600) w = h;
            }
            return w != nullptr;
        },
        kStart))
        << "no saver window";
    RECT client{};
    GetClientRect(w, &client);
    MapWindowPoints(w, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
    ScaledLook look;
    WaitUntil(
        [&] {
            CheckScaledPicture(CaptureScreen(client), 0, 0, k, look);
            // A whole train shows more rows than an unscaled sprite has, once one is fully in view.
            return HasFailure() || (look.Pictures >= 10 && look.TallestBand > kSpriteHeight * (k - 1));
        },
        120s);
    EXPECT_GE(look.Pictures, 10) << "too few trains showed";
    EXPECT_GT(look.TallestBand, kSpriteHeight * (k - 1));
    ASSERT_TRUE(WaitForeground(w, kStart));
    PressKey(VK_SPACE);
    EXPECT_TRUE(saver.WaitExit(10s));
}

// ---- the settings dialog ----

std::wstring ClassOf(HWND h) {
    wchar_t name[64] = {};
    GetClassNameW(h, name, 64);
    return name;
}

std::wstring TextOf(HWND h) {
    wchar_t text[512] = {};
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(h, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 10000, &ignored);
    return text;
}

// Named, not a lambda: the system calls it with its own calling convention on 32-bit Windows.
BOOL CALLBACK CollectVisible(HWND h, LPARAM lp) {
    if (IsWindowVisible(h)) reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
    return TRUE;
}

std::vector<HWND> VisibleDescendants(HWND parent) {
    std::vector<HWND> out;
    EnumChildWindows(parent, CollectVisible, reinterpret_cast<LPARAM>(&out));
    return out;
}

RECT ScreenRect(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    return r;
}

RECT ClientScreenRect(HWND h) {
    RECT r{};
    GetClientRect(h, &r);
    MapWindowPoints(h, HWND_DESKTOP, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::string Describe(HWND h) {
    return Narrow(ClassOf(h) + L" \"" + TextOf(h) + L"\"");
}

// The dialog's font as the test can make it: Tahoma, 11 pixels at 96 dpi, scaled to whole
// pixels towards the smaller size.
class DialogFont {
public:
    explicit DialogFont(int dpi) {
        LOGFONTW lf{};
        lf.lfHeight = -(11 * dpi / 96);
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        wcscpy(lf.lfFaceName, L"Tahoma");
        font_ = CreateFontIndirectW(&lf);
        dc_ = CreateCompatibleDC(nullptr);
        old_ = SelectObject(dc_, font_);
    }
    ~DialogFont() {
        SelectObject(dc_, old_);
        DeleteDC(dc_);
        DeleteObject(font_);
    }
    DialogFont(const DialogFont&) = delete;
    DialogFont& operator=(const DialogFont&) = delete;
    [[nodiscard]] SIZE Extent(const std::wstring& text) const {
        SIZE s{};
        GetTextExtentPoint32W(dc_, text.c_str(), static_cast<int>(text.size()), &s);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc_, &tm);
        s.cy = tm.tmHeight;
        return s;
    }
    // How far from its left edge the text's last inked column lies, drawn as a label draws it.
    [[nodiscard]] int InkRight(const std::wstring& text) const {
        const SIZE size = Extent(text);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = size.cx + 64;
        bi.bmiHeader.biHeight = -size.cy;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP bmp = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(dc_, bmp);
        RECT r{0, 0, bi.bmiHeader.biWidth, size.cy};
        FillRect(dc_, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetTextColor(dc_, RGB(0, 0, 0));
        SetBkMode(dc_, TRANSPARENT);
        DrawTextW(dc_, text.c_str(), static_cast<int>(text.size()), &r,
                  DT_LEFT | DT_NOPREFIX | DT_SINGLELINE);
        GdiFlush();
        int right = 0;
        const auto* px = static_cast<const std::uint32_t*>(bits);
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < bi.bmiHeader.biWidth; ++x)
                if ((px[y * bi.bmiHeader.biWidth + x] & 0xFFFFFF) != 0xFFFFFF) right = std::max(right, x + 1);
        SelectObject(dc_, old);
        DeleteObject(bmp);
        return right;
    }

private:
    HFONT font_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// The room a control leaves its text: a check box's box and gap, a button's edges, a group
// box's caption inset; a label gives its text its whole client area.
SIZE TextRoom(HWND h, int dpi) {
    RECT client{};
    GetClientRect(h, &client);
    SIZE room{client.right, client.bottom};
    if (_wcsicmp(ClassOf(h).c_str(), L"Button") != 0) return room;
    const auto type = static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE)) & BS_TYPEMASK;
    const int px = (dpi + 48) / 96;
    if (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX) {
        room.cx -= GetSystemMetrics(SM_CXMENUCHECK) + 4 * px;
    } else if (type == BS_GROUPBOX) {
        room.cx -= 16 * px;
    } else {
        room.cx -= 8 * px;
        room.cy -= 4 * px;
    }
    return room;
}

TEST_P(AtDpi, DialogKeepsEveryControlInsideNothingCutOffNothingOverlapping) {
    const int dpi = GetParam().Dpi;
    SaverCopy copy;
    SaverProcess saver(copy.Exe(), L"/c");
    HWND dialog = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (HWND h : saver.VisibleTopWindows())
                if (TextOf(h) == L"設定とか（のつもり）") dialog = h;
            return dialog != nullptr;
        },
        kStart));
    // Its design is 474 × 277 at 96 dpi.
    RECT client{};
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, (474 * dpi + 48) / 96);
    EXPECT_EQ(client.bottom, (277 * dpi + 48) / 96);

    const std::vector<HWND> controls = VisibleDescendants(dialog);
    ASSERT_GT(controls.size(), 30u);
    const DialogFont font(dpi);
    HWND upDown = nullptr;
    for (HWND h : controls) {
        const RECT r = ScreenRect(h);
        const RECT parent = ClientScreenRect(GetParent(h));
        RECT inside{};
        IntersectRect(&inside, &r, &parent);
        EXPECT_TRUE(EqualRect(&inside, &r)) << Describe(h) << " reaches outside its parent";
        if (ClassOf(h) == UPDOWN_CLASSW) upDown = h;
        const std::wstring text = TextOf(h);
        if (text.empty() || _wcsicmp(ClassOf(h).c_str(), L"Edit") == 0) continue;
        const SIZE need = font.Extent(text);
        const SIZE room = TextRoom(h, dpi);
        EXPECT_LE(need.cx, room.cx) << Describe(h) << " cuts its text off at the side";
        EXPECT_LE(need.cy, room.cy) << Describe(h) << " cuts its text off at the bottom";
    }
    ASSERT_NE(upDown, nullptr);
    HWND buddy = reinterpret_cast<HWND>(SendMessageW(upDown, UDM_GETBUDDY, 0, 0));
    // Where the form places controls on top of each other: the up-down against its edit, and
    // each link label over the end of its caption label, which sizes itself to its text.
    const auto placedSo = [&](HWND a, HWND b) {
        const std::wstring ta = TextOf(a), tb = TextOf(b);
        return (a == upDown && b == buddy) || (ta.starts_with(L"URI") && tb.starts_with(L"https:")) ||
               (ta.starts_with(L"Mail") && tb.find(L'@') != std::wstring::npos);
    };
    for (HWND a : controls) {
        for (HWND b : controls) {
            if (a != b && a != upDown && placedSo(a, b)) {
                // The link may cover the caption's blank end, never its text.
                EXPECT_LE(ScreenRect(a).left + font.InkRight(TextOf(a)), ScreenRect(b).left)
                    << Describe(b) << " covers the text of " << Describe(a);
                continue;
            }
            if (a == b || GetParent(a) != GetParent(b) || placedSo(b, a)) continue;
            if (a > b) continue;
            const RECT ra = ScreenRect(a), rb = ScreenRect(b);
            RECT both{};
            EXPECT_FALSE(IntersectRect(&both, &ra, &rb)) << Describe(a) << " overlaps " << Describe(b);
        }
    }

    // The icon comes from an image made for its size: 32 pixels at 96 dpi scaled like the rest,
    // drawn 1:1; at twice the size, from art whose pixels are 2×2 blocks rather than a blurred
    // smaller image.
    HWND icon = nullptr;
    for (HWND h : controls)
        if ((GetWindowLongPtrW(h, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) icon = h;
    ASSERT_NE(icon, nullptr);
    const Screenshot s = CaptureScreen(ClientScreenRect(icon));
    const std::uint32_t face = s.At(0, 0);
    int left = s.Width, top = s.Height, right = 0, bottom = 0;
    for (int y = 0; y < s.Height; ++y)
        for (int x = 0; x < s.Width; ++x)
            if (s.At(x, y) != face) {
                left = std::min(left, x), top = std::min(top, y);
                right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
            }
    const int iconSize = (32 * dpi + 48) / 96;
    EXPECT_EQ(right - left, iconSize) << "the icon is drawn from an image of another size";
    const int block = iconSize / 32;
    for (int y = top; y + block <= bottom; y += block)
        for (int x = left; x + block <= right; x += block)
            for (int d = 1; d < block * block; ++d)
                ASSERT_EQ(s.At(x + d % block, y + d / block), s.At(x, y))
                    << "the icon is blurred at " << x << "," << y;

    PostMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
    EXPECT_TRUE(saver.WaitExit(kStart));
}

INSTANTIATE_TEST_SUITE_P(
    Scales, AtDpi, testing::Values(Scale{"dpi96", 96, 1}, Scale{"dpi144", 144, 2}, Scale{"dpi192", 192, 2}),
    [](const testing::TestParamInfo<Scale>& row) { return std::string(row.param.Name); });

}  // namespace
