#pragma once
// The Wayland half's connection to the compositor and its surfaces: one per output, covering
// it above everything (the layer shell's overlay layer, or a fullscreen toplevel where the
// compositor has no layer shell), or one ordinary window for trying the program by hand. In
// idle mode the cover comes and goes as the program says, and the compositor tells when the
// session has been idle (ext_idle_notifier_v1).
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
    // Every output covered as in Outputs, but only between Cover(true) and Cover(false); input
    // on the cover ends the cover (Events::CoverEnded), not the program.
    Idle,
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
    // Mode::Idle: the session has been idle for the time given to WatchIdle.
    std::function<void()> Idled;
    // Mode::Idle: a saver's surface ended by input, or the compositor closed every surface of
    // the cover while outputs remain (nothing of it shows, and nothing would until they are
    // described anew). Called after Idled when both come in one round, so that a stale Idled
    // cannot cover again at once.
    std::function<void()> CoverEnded;
    // The compositor put the pointer on one of our surfaces (wl_pointer.enter), just before
    // the form hears where: a surface that moved under a still pointer (an output removed
    // beside it) tells a new place that is no move of the user's, so it is a first position.
    // Called from inside the event handler.
    std::function<void()> PointerPlaced;
};

// Another descriptor the loop sleeps on beside the compositor's (the session bus).
struct LoopWait {
    int Fd = -1;
    short PollEvents = 0;
    int TimeoutMs = -1;  // the longest wait; -1: none
};
// Called just before each wait and just after it: handles whatever has come (read or already
// queued) and says what to wait for next.
using LoopSource = std::function<LoopWait()>;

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
// Whether the seat has a keyboard, a pointer or a touch screen: something that can end a
// saver. Known once connected (the seat's capabilities come with the second roundtrip).
[[nodiscard]] bool OffersInput();

// Mode::Idle. Cover(true) makes a surface for every output (a saver each comes through
// OutputReady once it has a size), and for every output described later while it lasts, so
// that a cover asked with no output described (a laptop's lid closed) comes with the first;
// Cover(false) removes them, after the program has dropped its savers.
void Cover(bool on);
// Whether the compositor offers ext_idle_notifier_v1 and a seat to watch.
[[nodiscard]] bool OffersIdleNotifier();
// Has Events::Idled come once the seat has had no input for timeoutMs, counted from now: a
// notification asked before is dropped with whatever it had yet to say.
void WatchIdle(std::uint32_t timeoutMs);
// The loop's other descriptor; an empty function: none.
void SetLoopSource(LoopSource source);
// A saver's form closed (input ended it): the program ends, or in Mode::Idle the cover (at
// the loop's next round, outside whatever called this).
void SaverClosed();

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
