#pragma once
// Plasma's power management on the session bus (org.kde.Solid.PowerManagement.PolicyAgent):
// whether something holds the screen on. A player that inhibits over D-Bus only
// (org.freedesktop.ScreenSaver.Inhibit, which Plasma passes on to this agent as "change
// screen settings") does not hold off the compositor's idle notification, so the idle program
// asks here before it covers. Wayland build only; its users see no sd-bus header.
#ifndef MARETO_WAYLAND
#error "Wayland build only"
#endif

namespace plat {

class PlasmaInhibition {
public:
    // Whether the screen is inhibited now. No session bus, no agent on it (any desktop but
    // Plasma) or no answer in time: not inhibited. Blocks for the call, at most a few seconds.
    [[nodiscard]] static bool ScreenInhibited();
};

}  // namespace plat
