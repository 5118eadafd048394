// A floor for the saver's cost: four strips, each 52 rows by the screen's width, cleared
// and given a sprite-sized block of pixels, then blitted to a full-screen window, one strip
// per hand-off from a worker thread that sleeps in 10 ms slices, eleven per step. No
// settings, no sprites, no random numbers: only what any design of this kind must pay.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Animates four strips in a topmost window over the whole virtual screen until a key or the left
// mouse button is pressed. wWinMain fills the sprite and creates the window and the strips'
// bitmaps before it starts the worker, which only keeps time: it sends kDrawMessage for one strip
// and waits while Proc runs DrawStrip on the window's thread. The strips, the memory DC and the
// sprite are therefore touched by one thread alone, and just the two atomic flags are shared:
// g_stop asks the worker to end, g_done says that it has.
constexpr int kStrips = 4;
constexpr int kStripHeight = 52;
constexpr int kSpriteWidth = 1511;
constexpr UINT kDrawMessage = WM_APP + 1;

struct Strip {
    HBITMAP bitmap = nullptr;
    std::uint32_t* bits = nullptr;
    int x = 0;
};

int g_width = 0;
int g_height = 0;
Strip g_strips[kStrips];
HDC g_memDc = nullptr;
std::vector<std::uint32_t> g_sprite;
std::atomic<bool> g_stop{false};
std::atomic<bool> g_done{false};

void DrawStrip(HWND hwnd, int i) {
    Strip& s = g_strips[i];
    std::memset(s.bits, 0, static_cast<std::size_t>(g_width) * kStripHeight * 4);
    // Clips the sprite to the strip. On a 1920-pixel strip with x at -100, left is 0 and right is
    // 1411, so each row copies 1411 pixels from sprite column 100 on. With the sprite wholly
    // outside, right is not above left and the strip stays black.
    const int left = s.x < 0 ? 0 : s.x;
    const int right = s.x + kSpriteWidth > g_width ? g_width : s.x + kSpriteWidth;
    for (int y = 0; y < kStripHeight && right > left; ++y) {
        std::memcpy(s.bits + static_cast<std::size_t>(y) * g_width + left,
                    g_sprite.data() + static_cast<std::size_t>(y) * kSpriteWidth + (left - s.x),
                    static_cast<std::size_t>(right - left) * 4);
    }
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(g_memDc, s.bitmap);
    BitBlt(dc, 0, 100 + i * 200, g_width, kStripHeight, g_memDc, 0, 0, SRCCOPY);
    SelectObject(g_memDc, old);
    ReleaseDC(hwnd, dc);
    s.x += 40;
    // At a width of 1920 the limit is 2220: a strip that started at 0 reaches 2240 and goes back
    // to -1811, 300 pixels short of showing.
    if (s.x > g_width + 300) s.x = -kSpriteWidth - 300;
}

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
        case kDrawMessage:
            DrawStrip(h, static_cast<int>(w));
            return 0;
        case WM_KEYDOWN:
        case WM_LBUTTONDOWN:
            g_stop = true;
            PostQuitMessage(0);
            return 0;
        // Reports the erase as done, because WM_PAINT fills the exposed area itself.
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            EndPaint(h, &ps);
            return 0;
        }
        default:
            return DefWindowProcW(h, m, w, l);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    g_width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    g_height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    g_sprite.assign(static_cast<std::size_t>(kSpriteWidth) * kStripHeight, 0x00C04020u);
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = instance;
    wc.lpszClassName = L"FloorSaver";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(WS_EX_TOPMOST, L"FloorSaver", L"FloorSaver", WS_POPUP | WS_VISIBLE,
                                GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), g_width,
                                g_height, nullptr, nullptr, instance, nullptr);
    HDC screen = GetDC(hwnd);
    g_memDc = CreateCompatibleDC(screen);
    for (int i = 0; i < kStrips; ++i) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = g_width;
        // A negative height makes the rows run top-down, so row y starts at y * g_width, as
        // DrawStrip computes it; 32-bit rows need no padding.
        bi.bmiHeader.biHeight = -kStripHeight;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        g_strips[i].bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        g_strips[i].bits = static_cast<std::uint32_t*>(bits);
        g_strips[i].x = i * 300;
    }
    ReleaseDC(hwnd, screen);
    ShowCursor(FALSE);
    std::thread worker([hwnd] {
        int counter = 0;
        while (!g_stop) {
            // A counter of 100 does not pass yet; 110 does.
            if (counter > 100) {
                for (int i = 0; i < kStrips && !g_stop; ++i) SendMessageW(hwnd, kDrawMessage, static_cast<WPARAM>(i), 0);
                counter = 0;
            }
            Sleep(10);
            counter += 10;
        }
        // Set after the last possible SendMessageW, so the join below cannot wait on an unserved
        // message.
        g_done = true;
    });
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    g_stop = true;
    // The worker may be blocked in a hand-off: serve sent messages until it has ended.
    while (!g_done) {
        MSG drain;
        while (PeekMessageW(&drain, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&drain);
        Sleep(1);
    }
    worker.join();
    ShowCursor(TRUE);
    return 0;
}
