/*
 * Tracks why the screen may be unseen, from messages and from a reported session state. Handle
 * keeps lock, disconnection and display power in separate flags, so the end of one does not cancel
 * another. A session locked and then disconnected still counts as away after reconnecting, until
 * it is unlocked.
 */
#include "platform/AwayWatch.h"

namespace plat {

SessionState SessionStateOf(std::int32_t sessionFlags, std::uint32_t connectState, bool lockFlagsReversed) {
    SessionState s;
    // With reversed flags, 0 gives unlocked and 1 gives locked.
    if (sessionFlags == wts::kSessionStateLock) s.Locked = !lockFlagsReversed;
    if (sessionFlags == wts::kSessionStateUnlock) s.Locked = lockFlagsReversed;
    s.Disconnected = connectState == wts::kDisconnected;
    return s;
}

bool AwayWatch::Handle(const Message& m) {
    if (m.Msg == msg::kWtsSessionChange) {
        switch (static_cast<SessionChange>(m.WParam)) {
            case SessionChange::Lock:
                locked_ = true;
                return true;
            case SessionChange::Unlock:
                locked_ = false;
                return true;
            case SessionChange::ConsoleDisconnect:
            case SessionChange::RemoteDisconnect:
                disconnected_ = true;
                return true;
            case SessionChange::ConsoleConnect:
            case SessionChange::RemoteConnect:
                disconnected_ = false;
                return true;
        }
        return false;
    }
    if (m.Msg == msg::kDisplayStateNow) {
        displayOff_ = m.WParam == 0;
        return true;
    }
    if (m.Msg == msg::kPowerBroadcast && m.WParam == msg::kPbtPowerSettingChange) {
        const std::optional<std::uint32_t> state = DisplayStateOf(m);
        // A setting that carries no display state leaves the flag as it was.
        if (!state) return false;
        displayOff_ = *state == 0;  // dimmed is still seen
        return true;
    }
    return false;
}

}  // namespace plat
