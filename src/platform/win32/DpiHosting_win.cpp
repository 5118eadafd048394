#include "platform/DpiHosting.h"
#include "platform/win32/Win32Util.h"

namespace plat {

void AdoptDpiAwarenessOf(WindowHandle host) {
    // Windows 10 1607 and later only; the build targets Windows 7, so both by name.
    using Context = HANDLE;
    using GetWindowContextFn = Context(WINAPI*)(HWND);
    using SetThreadContextFn = Context(WINAPI*)(Context);
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) return;
    const auto getWindowContext = reinterpret_cast<GetWindowContextFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetWindowDpiAwarenessContext")));
    const auto setThreadContext = reinterpret_cast<SetThreadContextFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "SetThreadDpiAwarenessContext")));
    if (getWindowContext == nullptr || setThreadContext == nullptr) return;
    // A host that is gone has no awareness to take: the start-up that follows ends quietly.
    if (const Context context = getWindowContext(win::ToHwnd(host))) setThreadContext(context);
}

}  // namespace plat
