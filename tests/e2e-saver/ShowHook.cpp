// A thread hook that Windows loads into the saver: it sees every message sent to the hooked
// thread's windows, so every show however brief, and counts the shows of top-level windows.
#include "ShowLog.h"

namespace {

e2e::ShowLog* Log() {
    static e2e::ShowLog* const log = [] {
        wchar_t name[64];
        e2e::ShowLogName(GetCurrentProcessId(), name);
        const HANDLE block = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name);
        return block == nullptr ? nullptr
                                : static_cast<e2e::ShowLog*>(MapViewOfFile(block, FILE_MAP_WRITE, 0, 0, sizeof(e2e::ShowLog)));
    }();
    return log;
}

bool Shows(const CWPSTRUCT& m) {
    if (m.message == WM_SHOWWINDOW) return m.wParam != 0;
    if (m.message == WM_WINDOWPOSCHANGING) return (reinterpret_cast<const WINDOWPOS*>(m.lParam)->flags & SWP_SHOWWINDOW) != 0;
    return false;
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK MaretoShowHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto& m = *reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (Shows(m) && GetAncestor(m.hwnd, GA_PARENT) == GetDesktopWindow()) {
            if (e2e::ShowLog* log = Log()) InterlockedIncrement(&log->Shown);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
