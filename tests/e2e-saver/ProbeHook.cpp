// Message hooks that Windows loads into the saver's main thread. One sees every message sent to
// its windows, so every show however brief; the other sees every message the thread takes from
// its queue, so the test can tell that input has got to the saver and has been handled.
#include "ProbeLog.h"

#include <cwchar>
#include "platform/Win32Util.h"

namespace {

e2e::ProbeLog* Log() {
    static e2e::ProbeLog* const log = [] {
        wchar_t name[64];
        e2e::ProbeLogName(GetCurrentProcessId(), name);
        const HANDLE block = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name);
        return block == nullptr ? nullptr
                                : static_cast<e2e::ProbeLog*>(
                                      MapViewOfFile(block, FILE_MAP_WRITE, 0, 0, sizeof(e2e::ProbeLog)));
    }();
    return log;
}

bool Shows(const CWPSTRUCT& m) {
    if (m.message == WM_SHOWWINDOW) return m.wParam != 0;
    if (m.message == WM_WINDOWPOSCHANGING)
        return (reinterpret_cast<const WINDOWPOS*>(m.lParam)->flags & SWP_SHOWWINDOW) != 0;
    return false;
}

// One notification per state, so that one still being read is never rewritten.
POWERBROADCAST_SETTING g_displayState[3];

void ToDisplayStateNotification(MSG& m) {
    const auto state = static_cast<DWORD>(m.lParam);
    if (state > 2) return;
    POWERBROADCAST_SETTING& setting = g_displayState[state];
    // The console display state's setting.
    setting.PowerSetting = GUID{0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
    setting.DataLength = sizeof(DWORD);
    CopyMemory(setting.Data, &state, sizeof(state));
    m.message = WM_POWERBROADCAST;
    m.wParam = PBT_POWERSETTINGCHANGE;
    m.lParam = reinterpret_cast<LPARAM>(&setting);
}

bool ClassStarts(HWND h, const wchar_t* prefix) {
    wchar_t name[64] = L"";
    GetClassNameW(h, name, 64);
    return wcsncmp(name, prefix, wcslen(prefix)) == 0;
}

// Holds the thread at the moment the test chose, once, until the test says go.
void StopIfAt(e2e::StartMoment moment) {
    e2e::ProbeLog* log = Log();
    if (log == nullptr || log->StopAt != moment) return;
    log->StopAt = 0;
    InterlockedExchange(&log->Stopped, 1);
    const DWORD start = GetTickCount();
    MSG m;
    while (log->Go == 0 && GetTickCount() - start < 20000) {
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_SENDMESSAGE);
    }
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK MaretoShowHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto& m = *reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (m.message == WM_NCCREATE) {
            if (e2e::ProbeLog* log = Log()) InterlockedIncrement(&log->WindowsMade);
        }
        if (m.message == WM_NCCREATE && ClassStarts(m.hwnd, L"MaretoApplication")) StopIfAt(e2e::kAppWindowMade);
        if (m.message == WM_NCCREATE && ClassStarts(m.hwnd, L"MaretoForm")) StopIfAt(e2e::kPreviewWindowMade);
        if (ClassStarts(m.hwnd, L"MaretoApplication") && GetAncestor(m.hwnd, GA_PARENT) != GetDesktopWindow())
            StopIfAt(e2e::kAppWindowMovedIn);
        if (Shows(m) && GetAncestor(m.hwnd, GA_PARENT) == GetDesktopWindow()) {
            if (e2e::ProbeLog* log = Log()) InterlockedIncrement(&log->Shown);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

extern "C" __declspec(dllexport) LRESULT CALLBACK MaretoQueueHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        auto& m = *reinterpret_cast<MSG*>(lParam);
        if (m.message == WM_NULL && m.wParam == e2e::kDisplayState) ToDisplayStateNotification(m);
        if (m.hwnd != nullptr && ClassStarts(m.hwnd, L"MaretoForm")) StopIfAt(e2e::kPreviewRunning);
        if (m.message == plat::win::kSynchronizeMessage) StopIfAt(e2e::kFirstHandOff);
        if (e2e::ProbeLog* log = Log()) {
            if (m.message == plat::win::kSynchronizeMessage) InterlockedIncrement(&log->HandOffs);
            if (m.message == WM_MOUSEMOVE) {
                const LONG n = log->MovesTaken;
                log->Moves[n % e2e::ProbeLog::kMoveRing] = e2e::PackPosition(m.pt.x, m.pt.y);
                InterlockedExchange(&log->MovesTaken, n + 1);
            }
            if (m.message == WM_NULL && m.wParam == e2e::kMarker)
                InterlockedExchange(&log->Marker, static_cast<LONG>(m.lParam));
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
