#pragma once
// The X11 half's connection to the X server and the one window the Linux hack draws in: the
// daemon's window, the root window, or a window of its own. X11 build only; its users see
// no Xlib header. What only tests call is in X11HostTesting.h.
#ifndef MARETO_X11
#error "X11 build only"
#endif
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plat::x11 {

enum class Source {
    Root,   // the screen's root window
    Given,  // an existing window, by id (the daemon's)
    Own,    // a top-level window of our own, closed by q, Esc or the window manager
};

struct Target {
    Source Kind = Source::Own;
    std::uint32_t Id = 0;  // Source::Given
    std::string Display;   // empty: $DISPLAY
};

// Opens the display and takes the window; raises plat::Exception when there is no display or
// the id names no window. Once connected, the window's size is the screen the saver window
// sees, and the window going away (or the server) ends the process quietly.
void Connect(const Target& target);
[[nodiscard]] bool Connected();

// One round of the event loop: the queued synchronised calls and X events, waiting up to
// timeoutMs (-1: until something happens) when there is nothing to do. Main thread only.
void Pump(int timeoutMs);

// Called from the loop, outside any event handler, after the window changed its size or, on
// the root window, its monitors may have changed (the handler compares; RandR tells no more).
void SetResizeHandler(std::function<void()> handler);

// A rectangle of the window, in its coordinates.
struct Area {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    friend bool operator==(const Area&, const Area&) = default;
};
[[nodiscard]] Area WindowArea();
// The monitors the root window spans (RandR 1.5, else Xinerama's heads), cut to the window,
// mirrored ones once, in the server's order. Empty for any other window (the daemon gives one
// per monitor) and where the server tells none.
[[nodiscard]] std::vector<Area> Monitors();
// The part of the window that forms whose handle is made from now on draw in (and nowhere
// else), and that the screen metrics describe; none: the whole window, whatever its size.
void SetCurrentArea(std::optional<Area> area);
// Fills the whole window with black (the gaps between monitors, after they changed).
void ClearWindow();

// Whether strips go out through the MIT shared-memory extension: only on a local display
// (IsLocalDisplayName) whose server has it and is seen to put what our segments hold.
[[nodiscard]] bool UsesSharedMemory();

// Whether a display name reaches the server through a local socket (":0", "unix:0.1",
// "unix/:0", a socket's path). A host name means TCP, where the server cannot tell who we are
// and refuses our segments, or a forwarded display (ssh -X: "localhost:10.0") whose server is
// on another machine, where a segment of the same id is some other program's memory.
[[nodiscard]] bool IsLocalDisplayName(const std::string& name);

// The window's id, and whether it went away.
[[nodiscard]] std::uint32_t WindowId();
[[nodiscard]] bool WindowGone();

}  // namespace plat::x11
