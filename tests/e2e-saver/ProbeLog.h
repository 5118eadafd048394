#pragma once
// What the probe hooks, loaded into a saver process, report to the test: a block of shared
// memory that the test creates under a name made of the saver's process id.
#include <windows.h>

#include <cwchar>

namespace e2e {

struct ProbeLog {
    static constexpr LONG kMoveRing = 64;
    volatile LONG Shown;             // shows of top-level windows of the hooked thread
    volatile LONG Marker;            // lParam of the last marker message taken from the queue
    volatile LONG MovesTaken;        // mouse moves taken from the queue so far
    volatile LONG Moves[kMoveRing];  // their screen positions, move n at n % kMoveRing
    volatile LONG HandOffs;          // synchronised calls the worker handed to the main thread
    // A moment of start-up at which the saver's thread stops until the test says go, serving
    // only messages sent to it meanwhile (a host being destroyed sends some): 0 none.
    volatile LONG StopAt;
    volatile LONG Stopped;  // 1 once stopped there
    volatile LONG Go;
    volatile LONG WindowsMade;  // windows the hooked thread has begun to create
    // The session's state that the saver's look at it finds (SessionAt*), set before it starts;
    // 0 leaves the look to the system.
    volatile LONG SessionAtStart;
    volatile LONG SessionLooks;  // looks the stand-in answered
    volatile LONG AnsweredAs7;   // 1 once it answered as Windows 7 would, lock flags reversed
    volatile LONG ThreadsBegun;  // threads the process has begun since the probe came in
    // Answers about files that Wine cannot give, set before the saver starts (FileFaults.h):
    // GetFileSecurityW of RightsFile reports RightsSddl; every open of UnreachableFile fails
    // with UnreachableError. Empty paths leave the system to answer.
    wchar_t RightsFile[MAX_PATH];
    wchar_t RightsSddl[64];
    wchar_t UnreachableFile[MAX_PATH];
    volatile LONG UnreachableError;
    // 1: the saver's registration for the display's state is answered at once with "off", as
    // Windows answers the callback form with the current value (Wine never calls back).
    volatile LONG DisplayOffAtStart;
    volatile LONG DisplayRegistrations;  // callback registrations the stand-in answered
};

enum SessionAt : LONG {
    kSessionLocked = 1,
    kSessionSwitchedAway = 2,
};

enum StartMoment : LONG {
    kAppWindowMade = 1,      // the application window is being made, before it is parented
    kPreviewWindowMade = 2,  // the preview window is being made
    kPreviewRunning = 3,     // the message loop takes its first message for the preview window
    kAppWindowMovedIn = 4,   // the application window has just become the host's child
    kFirstHandOff = 5,       // the loop takes the worker's first synchronised call, which waits
};

// wParam of a marker: a WM_NULL that the test posts to learn when the queue has got that far.
constexpr WPARAM kMarker = 0x4D617265;
// wParam of a WM_NULL that the probe turns, inside the saver, into the power-setting notification
// of the display's state (lParam: 0 off, 1 on, 2 dimmed), whose pointer cannot cross processes.
constexpr WPARAM kDisplayState = 0x4D617244;
// wParam of a WM_NULL that the probe turns into WM_DPICHANGED for the DPI in lParam, with the
// suggested rectangle that cannot cross processes either.
constexpr WPARAM kDpiChange = 0x4D617250;

inline LONG PackPosition(LONG x, LONG y) {
    return static_cast<LONG>((static_cast<DWORD>(y) << 16) | (static_cast<DWORD>(x) & 0xFFFF));
}

inline void ProbeLogName(DWORD processId, wchar_t (&name)[64]) {
    std::swprintf(name, 64, L"Local\\MaretoProbeLog-%lu", static_cast<unsigned long>(processId));
}

}  // namespace e2e
