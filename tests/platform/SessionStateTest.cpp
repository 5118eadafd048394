// What the session's extended information says of it at a saver's start: its lock flags, read
// the right way round on every system, and whether it is connected.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/AwayWatch.h"

namespace {

constexpr std::int32_t kUnknown = -1;  // WTS_SESSIONSTATE_UNKNOWN, 0xFFFFFFFF as a LONG
constexpr std::uint32_t kActive = 0;
constexpr std::uint32_t kConnected = 1;
constexpr std::uint32_t kIdle = 5;

struct InfoCase {
    const char* Name;
    std::int32_t Flags;
    std::uint32_t ConnectState;
    bool Reversed;  // Windows 7 or Server 2008 R2
    bool Locked, Disconnected;
};

TEST(SessionStateOf, ReadsTheLockFlagsAndTheConnection) {
    const InfoCase cases[] = {
        {"Locked", plat::wts::kSessionStateLock, kActive, false, true, false},
        {"Unlocked", plat::wts::kSessionStateUnlock, kActive, false, false, false},
        {"UnknownIsSeen", kUnknown, kActive, false, false, false},
        {"Windows7LockMeansUnlocked", plat::wts::kSessionStateLock, kActive, true, false, false},
        {"Windows7UnlockMeansLocked", plat::wts::kSessionStateUnlock, kActive, true, true, false},
        {"Windows7UnknownIsSeen", kUnknown, kActive, true, false, false},
        {"Disconnected", plat::wts::kSessionStateUnlock, plat::wts::kDisconnected, false, false, true},
        {"LockedAndDisconnected", plat::wts::kSessionStateLock, plat::wts::kDisconnected, false, true, true},
        {"ConnectedWithoutLogonIsNotAway", plat::wts::kSessionStateUnlock, kConnected, false, false, false},
        {"IdleIsNotAway", plat::wts::kSessionStateUnlock, kIdle, false, false, false},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const plat::SessionState s = plat::SessionStateOf(c.Flags, c.ConnectState, c.Reversed);
        EXPECT_EQ(s.Locked, c.Locked);
        EXPECT_EQ(s.Disconnected, c.Disconnected);
    }
}

}  // namespace
