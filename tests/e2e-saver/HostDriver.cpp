/*
 * Drives a screen saver executable from a test: copies it to its own directory, launches it, finds
 * its windows, captures the screen and injects input. A typical run makes a SaverCopy, optionally
 * writes its settings, starts a SaverProcess on it, then waits for a window before capturing or
 * sending input. The waits poll through PumpFor, so windows owned by the test thread keep handling
 * messages meanwhile. Captured pixels can be reduced to vertical bands of non-black rows and then
 * grouped into lanes.
 */
#include "HostDriver.h"

#include <algorithm>
#include <tlhelp32.h>

#include <stdexcept>

namespace e2e {

namespace fs = std::filesystem;

// Drains the queue, sleeps, then drains again. The sleep ends early when input or a message
// arrives or when the handle is signalled, so slice is an upper limit and callers must loop on
// their own deadline.
void PumpFor(std::chrono::milliseconds slice, HANDLE handle) {
    MSG m{};
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    // A null handle gives a count of 0, which leaves a wait on messages and the timeout alone.
    const DWORD count = handle != nullptr ? 1 : 0;
    MsgWaitForMultipleObjects(count, handle != nullptr ? &handle : nullptr, FALSE,
                              static_cast<DWORD>(slice.count()), QS_ALLINPUT);
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline,
               std::chrono::milliseconds every) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (true) {
        // Testing the condition before the clock means it runs at least once, even with a zero
        // deadline, and once more after the last pump.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        PumpFor(every);
    }
}

// The path is built from dir_, so dir_ must be declared before exe_ in the class. An empty name
// keeps the source file's own name.
SaverCopy::SaverCopy(const std::wstring& name)
    : exe_(dir_.Path() / (name.empty() ? fs::path(MARETO_SCR_PATH).filename() : fs::path(name))) {
    fs::copy_file(fs::path(MARETO_SCR_PATH), exe_, fs::copy_options::overwrite_existing);
}

SaverCopy::~SaverCopy() = default;

void SaverCopy::WriteSettings(const std::string& text) const {
    // The settings sit beside the copy under the same base name: a copy called a.scr gets a.ini.
    // CREATE_ALWAYS replaces earlier contents.
    const fs::path ini = fs::path(exe_).replace_extension(L".ini");
    HANDLE f =
        CreateFileW(ini.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write settings");
    DWORD written = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);
}

SaverProcess::SaverProcess(const fs::path& exe, const std::wstring& arguments, bool suspended) {
    // CreateProcessW may modify the command line buffer, so it needs a writable string. The quotes
    // keep a path with spaces together as the first argument.
    std::wstring cmd = L"\"" + exe.wstring() + L"\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, suspended ? CREATE_SUSPENDED : 0,
                        nullptr, nullptr, &si, &pi_)) {
        throw std::runtime_error("CreateProcess failed: " + std::to_string(GetLastError()));
    }
}

void SaverProcess::Resume() const {
    if (ResumeThread(pi_.hThread) == static_cast<DWORD>(-1)) throw std::runtime_error("ResumeThread failed");
}

SaverProcess::~SaverProcess() {
    // The process must not outlive this object. TerminateProcess only starts the termination,
    // hence the wait of up to ten seconds before the handles are closed.
    if (Running()) {
        TerminateProcess(pi_.hProcess, 1);
        WaitForSingleObject(pi_.hProcess, 10000);
    }
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
}

bool SaverProcess::Running() const {
    // A zero timeout polls without blocking. A suspended process counts as running too.
    return WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT;
}

bool SaverProcess::WaitExit(std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (Running()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        // Passing the process handle wakes the loop as soon as the process exits instead of after
        // the full 20 ms.
        PumpFor(20ms, pi_.hProcess);
    }
    return true;
}

namespace {
struct EnumState {
    DWORD pid;
    bool visibleOnly;
    std::vector<HWND>* out;
};

// Shared by both enumerations; the EnumState behind lp carries the filter and the output.
// Returning TRUE keeps the enumeration going after a match.
BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM lp) {
    auto* st = reinterpret_cast<EnumState*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == st->pid && (!st->visibleOnly || IsWindowVisible(hwnd))) st->out->push_back(hwnd);
    return TRUE;
}
}  // namespace

std::vector<HWND> SaverProcess::VisibleTopWindows() const {
    std::vector<HWND> out;
    EnumState st{pi_.dwProcessId, true, &out};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&st));
    return out;
}

std::vector<HWND> SaverProcess::AllWindows(HWND alsoUnder) const {
    std::vector<HWND> out;
    EnumState st{pi_.dwProcessId, false, &out};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&st));
    // EnumWindows reports top-level windows only, so a saver window embedded in another process's
    // window is found only by walking the descendants of alsoUnder.
    if (alsoUnder != nullptr) EnumChildWindows(alsoUnder, CollectWindow, reinterpret_cast<LPARAM>(&st));
    return out;
}

Screenshot CaptureScreen() {
    // The virtual screen spans all monitors, and its origin is negative when one lies left of or
    // above the primary.
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return CaptureScreen(RECT{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                              top + GetSystemMetrics(SM_CYVIRTUALSCREEN)});
}

Screenshot CaptureScreen(const RECT& area) {
    Screenshot s;
    s.Left = area.left;
    s.Top = area.top;
    s.Width = area.right - area.left;
    s.Height = area.bottom - area.top;
    if (s.Width <= 0 || s.Height <= 0) throw std::invalid_argument("an empty rectangle to capture");
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = s.Width;
    // A negative height makes the bitmap top-down, so the first pixel in memory is the top left
    // one.
    bi.bmiHeader.biHeight = -s.Height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, s.Width, s.Height, screen, s.Left, s.Top, SRCCOPY);
    // GDI may batch drawing calls; the flush makes sure the blit has finished before the bits are
    // read directly.
    GdiFlush();
    const auto* p = static_cast<const std::uint32_t*>(bits);
    // Rows of 32-bit pixels have no padding, so the image copies as one run of Width * Height
    // values.
    s.Pixels.assign(p, p + static_cast<std::size_t>(s.Width) * static_cast<std::size_t>(s.Height));
    // The top byte carries no colour in this format. Clearing it lets a plain comparison with 0
    // mean black.
    for (auto& px : s.Pixels) px &= 0x00FFFFFFu;
    // A bitmap must be deselected from its device context before it can be deleted.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return s;
}

// Bands are half-open: if only rows 5 to 7 hold a non-black pixel, the result is {5, 8}. A single
// black row ends a band.
std::vector<Band> NonBlackBands(const Screenshot& s) {
    std::vector<Band> bands;
    bool inBand = false;
    for (int y = 0; y < s.Height; ++y) {
        bool any = false;
        for (int x = 0; x < s.Width && !any; ++x) any = s.At(x, y) != 0;
        if (any && !inBand) {
            bands.push_back(Band{y, y + 1});
            inBand = true;
        } else if (any) {
            bands.back().Bottom = y + 1;
        } else {
            inBand = false;
        }
    }
    return bands;
}

std::vector<Band> Lanes(const std::vector<Band>& bands, int laneHeight) {
    std::vector<Band> sorted = bands;
    std::sort(sorted.begin(), sorted.end(), [](const Band& a, const Band& b) { return a.Top < b.Top; });
    std::vector<Band> lanes;
    for (const Band& b : sorted) {
        // The height is measured from the lane's top, not from the previous band. With laneHeight
        // 40, bands {10, 20} and {25, 45} merge into {10, 45} because 45 - 10 = 35, while {60, 70}
        // starts a new lane because 70 - 10 = 60.
        if (!lanes.empty() && b.Bottom - lanes.back().Top <= laneHeight) {
            lanes.back().Bottom = std::max(lanes.back().Bottom, b.Bottom);
        } else {
            lanes.push_back(b);
        }
    }
    return lanes;
}

HWND WaitForSaverWindow(const SaverProcess& p, std::chrono::milliseconds deadline) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            for (HWND h : p.VisibleTopWindows()) {
                RECT r{};
                GetWindowRect(h, &r);
                // The width limit skips small windows of the process. If several pass, the last
                // one enumerated wins; on timeout the result is null.
                if (r.right - r.left > 600) found = h;
            }
            return found != nullptr;
        },
        deadline);
    return found;
}

namespace {
LRESULT CALLBACK HostProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcW(h, m, w, l);
}
}  // namespace

HWND CreateHostWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"MaretoTestHost";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClassW(&wc);
    RECT r{0, 0, 152, 112};
    // Grows the rectangle so that the client area, not the whole window, is 152 by 112. Left and
    // top can turn negative, so only the differences are used below.
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    HWND host = CreateWindowW(L"MaretoTestHost", L"Preview host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50,
                              r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
    PumpFor(100ms);
    return host;
}

HWND WaitForPreviewChild(const SaverProcess& p, HWND host, std::chrono::milliseconds deadline) {
    HWND child = nullptr;
    WaitUntil(
        [&] {
            // Visits direct children of the host only, and the process id check ignores those
            // created by other processes.
            for (HWND h = GetWindow(host, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
                DWORD pid = 0;
                GetWindowThreadProcessId(h, &pid);
                if (pid == p.Id() && IsWindowVisible(h)) child = h;
            }
            return child != nullptr;
        },
        deadline);
    return child;
}

void MoveCursor(int x, int y) {
    SetCursorPos(x, y);
}

void PressKey(WORD vk) {
    INPUT in[2]{};
    in[0].type = INPUT_KEYBOARD;
    in[0].ki.wVk = vk;
    in[1].type = INPUT_KEYBOARD;
    in[1].ki.wVk = vk;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    // Sending press and release in one call keeps other input from slipping in between them.
    SendInput(2, in, sizeof(INPUT));
}

// The events carry no coordinates, so the click lands wherever the cursor is; call MoveCursor
// first to choose the spot.
void ClickLeft() {
    INPUT in[2]{};
    in[0].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].type = INPUT_MOUSE;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, in, sizeof(INPUT));
}

}  // namespace e2e
