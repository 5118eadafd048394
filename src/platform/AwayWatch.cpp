#include "platform/AwayWatch.h"

namespace plat {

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
    if (m.Msg == msg::kPowerBroadcast && m.WParam == msg::kPbtPowerSettingChange) {
        const std::optional<std::uint32_t> state = DisplayStateOf(m);
        if (!state) return false;
        displayOff_ = *state == 0;  // dimmed is still seen
        return true;
    }
    return false;
}

}  // namespace plat
