// In-memory half: nothing to register; a power notification carries the display state itself
// in lParam (InMemory.h).
#include "platform/AwayWatch.h"
#include "platform/memory/InMemory.h"

namespace plat {

namespace {
int g_registered = 0;
SessionState g_session;
bool g_displayOff = false;
}  // namespace

struct AwayWatch::Impl {};

AwayWatch::AwayWatch(WindowHandle) : impl_(std::make_unique<Impl>()) {
    ++g_registered;
    locked_ = g_session.Locked;
    disconnected_ = g_session.Disconnected;
    // What the Win32 half learns from the system's first answer, a message posted at once.
    displayOff_ = g_displayOff;
}

AwayWatch::~AwayWatch() {
    --g_registered;
}

std::optional<std::uint32_t> DisplayStateOf(const Message& m) {
    return static_cast<std::uint32_t>(m.LParam);
}

namespace mem {
SessionState& SessionAtStart() {
    return g_session;
}
bool& DisplayOffAtStart() {
    return g_displayOff;
}
int AwayWatches() {
    return g_registered;
}
Message DisplayStateMessage(std::uint32_t state) {
    return Message{msg::kPowerBroadcast, msg::kPbtPowerSettingChange, static_cast<std::intptr_t>(state), 0};
}
}  // namespace mem

}  // namespace plat
