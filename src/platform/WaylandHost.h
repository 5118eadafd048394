#pragma once
// The Wayland half's connection to the compositor and its surfaces: one per output, covering
// it above everything (the layer shell's overlay layer, or a fullscreen toplevel where the
// compositor has no layer shell), or one ordinary window for trying the program by hand.
// Wayland build only; its users see no Wayland header.
#ifndef MARETO_WAYLAND
#error "Wayland build only"
#endif
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace plat::wl {

enum class Mode {
    Outputs,  // every output covered, the pointer hidden; any input ends the program
    Window,   // a resizable window of its own; q, Esc or closing it ends the program
};

// An output by its registry name; kWindowId names the window of Mode::Window.
using OutputId = std::uint32_t;
inline constexpr OutputId kWindowId = 0xFFFFFFFFu;

struct OutputInfo {
    std::int32_t Width = 0;   // logical pixels: what the compositor configured the surface to
    std::int32_t Height = 0;
    std::int32_t Scale = 1;   // buffer pixels per logical pixel
    std::int32_t Scale120 = 120;  // the output's scale in 120ths, fractional ones included
};

struct Events {
    // The output's surface has a size and a scale, new or changed: its saver starts afresh.
    std::function<void(OutputId)> OutputReady;
    // The output went away: its saver goes before its surface does.
    std::function<void(OutputId)> OutputGone;
};

// Connects to the compositor of $WAYLAND_DISPLAY and makes the surfaces. Raises
// plat::Exception when there is no compositor or it lacks what the program needs. The events
// are called from Pump, outside any Wayland event handler.
void Connect(Mode mode, Events events);
// Destroys every surface and closes the connection.
void Disconnect();
[[nodiscard]] bool Connected();
// Whether the surfaces are layer-shell overlays (else fullscreen toplevels or the window).
[[nodiscard]] bool UsesLayerShell();
// Whether the compositor went away (the program then ends quietly).
[[nodiscard]] bool CompositorGone();

// One round of the event loop: the queued synchronised calls and the compositor's events,
// waiting up to timeoutMs (-1: until something happens). Main thread only.
void Pump(int timeoutMs);
// Wakes the loop from any thread.
void WakeLoop();

// The output a saver is being made for: the window calls (screen size, the form's surface)
// refer to it until another is set.
void SetCurrentOutput(OutputId id);
[[nodiscard]] OutputId CurrentOutput();
[[nodiscard]] std::optional<OutputInfo> DescribeOutput(OutputId id);

}  // namespace plat::wl
