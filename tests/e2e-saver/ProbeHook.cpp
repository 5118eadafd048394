// Message hooks that Windows loads into the saver's main thread. One sees every message sent to
// its windows, so every show however brief; the other sees every message the thread takes from
// its queue, so the test can tell that input has got to the saver and has been handled. Once in,
// the library also counts the threads the process begins (each engine is one), and can stand in
// for the system's answer to the saver's look at the session, which Wine has no lock for.
#include <cstring>
#include <cwchar>

#include "../common/FileFaults.h"
#include "../common/ImportPatch.h"
#include "ProbeLog.h"
#include "platform/win32/SessionInfo_win.h"
#include "platform/win32/Win32Util.h"
// After windows.h.
#include <versionhelpers.h>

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

RECT g_suggested;

void ToDpiChangedNotification(MSG& m) {
    const auto dpi = static_cast<WORD>(m.lParam);
    g_suggested = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    m.message = WM_DPICHANGED;
    m.wParam = MAKEWPARAM(dpi, dpi);
    m.lParam = reinterpret_cast<LPARAM>(&g_suggested);
}

// ---- The session as the test says it is ----

using QuerySessionFn = BOOL(WINAPI*)(HANDLE, DWORD, WTS_INFO_CLASS, LPWSTR*, DWORD*);
using FreeMemoryFn = void(WINAPI*)(PVOID);
QuerySessionFn g_query = nullptr;
FreeMemoryFn g_free = nullptr;
plat::win::WtsInfoEx g_session;

BOOL WINAPI QuerySession(HANDLE server, DWORD session, WTS_INFO_CLASS what, LPWSTR* buffer, DWORD* bytes) {
    e2e::ProbeLog* log = Log();
    if (what != plat::win::kWtsSessionInfoEx || log == nullptr || log->SessionAtStart == 0)
        return g_query(server, session, what, buffer, bytes);
    InterlockedIncrement(&log->SessionLooks);
    g_session = plat::win::WtsInfoEx{};
    g_session.Level = 1;
    g_session.Data.Level1.SessionState =
        log->SessionAtStart == e2e::kSessionSwitchedAway ? WTSDisconnected : WTSActive;
    // WTS_SESSIONSTATE_LOCK (0) or _UNLOCK (1), the other way round where Windows 7 and Server
    // 2008 R2 would answer, as the system the saver sees would.
    const bool locked = log->SessionAtStart == e2e::kSessionLocked;
    const bool reversed = !IsWindows8OrGreater();
    g_session.Data.Level1.SessionFlags = locked != reversed ? 0 : 1;
    InterlockedExchange(&log->AnsweredAs7, reversed ? 1 : 0);
    *buffer = reinterpret_cast<LPWSTR>(&g_session);
    *bytes = sizeof(g_session);
    return TRUE;
}

void WINAPI FreeMemory(PVOID p) {
    if (p != &g_session) g_free(p);
}

// Once, as the hooks first run: before the saver's first window, so before it looks.
void StandInForTheSession() {
    static const bool done = [] {
        const e2e::ProbeLog* log = Log();
        if (log == nullptr || log->SessionAtStart == 0) return false;
        return testutil::ReplaceImport("wtsapi32.dll", "WTSFreeMemory", &FreeMemory, g_free) &&
               testutil::ReplaceImport("wtsapi32.dll", "WTSQuerySessionInformationW", &QuerySession, g_query);
    }();
    (void)done;
}

// ---- The display's state as registering for it tells ----

using RegisterFn = DWORD(WINAPI*)(LPCGUID, DWORD, HANDLE, PHPOWERNOTIFY);
RegisterFn g_register = nullptr;

struct SubscribeParameters {  // DEVICE_NOTIFY_SUBSCRIBE_PARAMETERS
    ULONG(CALLBACK* Callback)(PVOID context, ULONG type, PVOID setting);
    PVOID Context;
};

DWORD WINAPI RegisterDisplay(LPCGUID setting, DWORD flags, HANDLE recipient, PHPOWERNOTIFY registration) {
    const DWORD result = g_register(setting, flags, recipient, registration);
    e2e::ProbeLog* log = Log();
    if (log == nullptr || flags != 2 /* DEVICE_NOTIFY_CALLBACK */ || recipient == nullptr) return result;
    InterlockedIncrement(&log->DisplayRegistrations);
    // As documented: at once after registering, the callback gets the current value.
    POWERBROADCAST_SETTING now{};
    now.PowerSetting = *setting;
    now.DataLength = sizeof(DWORD);
    const DWORD off = 0;
    CopyMemory(now.Data, &off, sizeof(off));
    const auto* subscription = static_cast<const SubscribeParameters*>(recipient);
    subscription->Callback(subscription->Context, PBT_POWERSETTINGCHANGE, &now);
    return result;
}

void StandInForTheDisplay() {
    static const bool done = [] {
        const e2e::ProbeLog* log = Log();
        if (log == nullptr || log->DisplayOffAtStart == 0) return false;
        return testutil::ReplaceImport("powrprof.dll", "PowerSettingRegisterNotification", &RegisterDisplay,
                                       g_register);
    }();
    (void)done;
}

// Once, as the hooks first run: before the saver reads or writes its settings.
void StandInForTheFiles() {
    static const bool done = [] {
        const e2e::ProbeLog* log = Log();
        if (log == nullptr) return false;
        namespace f = testutil::faults;
        bool ok = true;
        if (log->RightsFile[0] != L'\0') {
            f::securedFile = log->RightsFile;
            f::sddl = log->RightsSddl;
            ok = testutil::ReplaceImport("advapi32.dll", "GetFileSecurityW", &f::GetFileSecurityStandIn,
                                         f::getFileSecurity);
        }
        if (log->UnreachableFile[0] != L'\0') {
            f::unreachableFile = log->UnreachableFile;
            f::unreachableError = static_cast<DWORD>(log->UnreachableError);
            ok = testutil::ReplaceImport("kernel32.dll", "CreateFileW", &f::CreateFileStandIn, f::createFile) &&
                 testutil::ReplaceImport("kernel32.dll", "GetFileAttributesW", &f::GetFileAttributesStandIn,
                                         f::getFileAttributes) &&
                 ok;
        }
        return ok;
    }();
    (void)done;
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
    StandInForTheSession();
    StandInForTheFiles();
    StandInForTheDisplay();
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
    StandInForTheSession();
    StandInForTheFiles();
    StandInForTheDisplay();
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        auto& m = *reinterpret_cast<MSG*>(lParam);
        if (m.message == WM_NULL && m.wParam == e2e::kDisplayState) ToDisplayStateNotification(m);
        if (m.message == WM_NULL && m.wParam == e2e::kDpiChange) ToDpiChangedNotification(m);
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

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_THREAD_ATTACH) {
        if (e2e::ProbeLog* log = Log()) InterlockedIncrement(&log->ThreadsBegun);
    }
    return TRUE;
}
