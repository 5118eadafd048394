// The Win32 application object: a hidden top-level window that owns our top-level windows
// and receives the worker's wake-ups for synchronised calls.
#include "platform/Application.h"

#include "base/Errors.h"
#include "platform/Form.h"
#include "platform/Thread.h"
#include "platform/win32/Win32Util.h"

#include <commctrl.h>

namespace plat {

namespace {

constexpr wchar_t kClassName[] = L"MaretoApplication";
// How long the loop waits for a message before it looks at the window it ends with (ms).
constexpr DWORD kEndWithLookEvery = 200;
HWND g_appWindow = nullptr;

LRESULT CALLBACK AppWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (message == win::kSynchronizeMessage) {
        Guarded([] { CheckSynchronize(); });
        return 0;
    }
    if (message == WM_CLOSE) {
        // Closing the application window (taskbar) ends the program the usual way.
        Guarded([] {
            if (Form* main = Application::Instance().MainForm()) main->Close();
            else Application::Instance().Terminate();
        });
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

WindowHandle Application::Handle() {
    if (g_appWindow == nullptr) {
        MarkMainThread();
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = AppWndProc;
        wc.hInstance = instance;
        wc.hIcon = LoadIconW(instance, L"MAINICON");
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        RegisterClassExW(&wc);
        const std::wstring title = win::Widen(title_);
        g_appWindow = CreateWindowExW(0, kClassName, title.c_str(),
                                      WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                                      GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
                                      nullptr, nullptr, instance, nullptr);
        if (g_appWindow == nullptr) throw Exception(win::SystemErrorText(GetLastError()));
        const HWND wake = g_appWindow;
        SetSynchronizeWakeup([wake] { PostMessageW(wake, win::kSynchronizeMessage, 0, 0); });
    }
    return win::FromHwnd(g_appWindow);
}

void Application::Initialize() {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&icc);
    Handle();
}

void Application::Run() {
    // A main form whose creation already ended the program (a preview whose host went away)
    // is not shown.
    if (mainForm_ && !Terminated()) {
        Guarded([this] { mainForm_->Show(); });
    }
    MSG m{};
    while (!Terminated()) {
        if (endWith_ != 0) {
            // Nothing is posted to us when the window goes, so the wait has a time limit.
            if (!IsWindow(win::ToHwnd(endWith_))) {
                Terminate();
                break;
            }
            MsgWaitForMultipleObjectsEx(0, nullptr, kEndWithLookEvery, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) continue;
            if (m.message == WM_QUIT) break;
        } else {
            const BOOL r = GetMessageW(&m, nullptr, 0, 0);
            if (r == 0 || r == -1) break;
        }
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

void Application::Terminate() {
    terminated_.store(true, std::memory_order_release);
    if (IsMainThread()) {
        PostQuitMessage(0);
    } else if (g_appWindow != nullptr) {
        PostMessageW(g_appWindow, WM_NULL, 0, 0);
    }
}

void Application::ShowException(const std::exception& e) {
    const std::wstring text = win::Widen(e.what());
    HWND owner = GetActiveWindow();
    if (owner == nullptr) owner = g_appWindow;
    MessageBoxW(owner, text.c_str(), win::Widen(title_).c_str(), MB_OK | MB_ICONERROR);
}

} // namespace plat
