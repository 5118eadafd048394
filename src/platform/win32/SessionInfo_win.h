#pragma once
// WTSINFOEXW, the session's extended information, as documented; the MinGW headers lack it and
// the information class that fills it.
#ifndef _WIN32
#error "Win32-only header"
#endif
#include <windows.h>
// After windows.h.
#include <wtsapi32.h>

namespace plat::win {

constexpr auto kWtsSessionInfoEx = static_cast<WTS_INFO_CLASS>(25);

struct WtsInfoExLevel1 {
    ULONG SessionId;
    WTS_CONNECTSTATE_CLASS SessionState;
    LONG SessionFlags;
    WCHAR WinStationName[33];
    WCHAR UserName[21];
    WCHAR DomainName[18];
    LARGE_INTEGER LogonTime, ConnectTime, DisconnectTime, LastInputTime, CurrentTime;
    DWORD IncomingBytes, OutgoingBytes, IncomingFrames, OutgoingFrames, IncomingCompressedBytes,
        OutgoingCompressedBytes;
};

struct WtsInfoEx {
    DWORD Level;
    union {
        WtsInfoExLevel1 Level1;
    } Data;
};

}  // namespace plat::win
