#pragma once
// Shared by the layer's *_wl.cpp files only: the compositor's globals and one struct per
// output holding its surface and what goes with it.
#ifndef MARETO_WAYLAND
#error "Wayland build only"
#endif
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/OutputScale.h"
#include "platform/wayland/WaylandHost.h"

// clang-format off
#include <wayland-client.h>
#include "viewporter-client-protocol.h"
#include "ext-idle-notify-v1-client-protocol.h"
#include "fractional-scale-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
// clang-format on

namespace plat {
class Form;
}

namespace plat::wl {

struct HostState;

// Hears whether anyone sees an output's surface, as the compositor's frame callbacks tell
// it: the away watch of the saver drawing there.
class SeenListener {
public:
    virtual void SeenChanged(bool seen) = 0;

protected:
    ~SeenListener() = default;
};

struct Output {
    HostState* Host = nullptr;  // the host that made it
    OutputId Id = 0;
    wl_output* Proxy = nullptr;  // null for the window
    std::int32_t Scale = 1;       // from the output (the window: the largest of its outputs')
    // What the compositor says of the output's scale, fractional ones included.
    OutputScaleFacts Facts;
    zxdg_output_v1* XdgOutput = nullptr;
    wp_fractional_scale_v1* FractionalScale = nullptr;  // of its surface
    bool Done = false;            // the output's first description is complete
    // The surface that covers it, black through a 1×1 buffer stretched by the viewport.
    wl_surface* Surface = nullptr;
    wp_viewport* Viewport = nullptr;
    zwlr_layer_surface_v1* Layer = nullptr;
    xdg_surface* XdgSurface = nullptr;
    xdg_toplevel* Toplevel = nullptr;
    std::int32_t Width = 0;  // as configured, logical pixels
    std::int32_t Height = 0;
    std::int32_t PendingWidth = 0;  // from a toplevel configure, until its surface configure
    std::int32_t PendingHeight = 0;
    bool Configured = false;
    std::int32_t SaverWidth = 0;  // the size and scale the running saver was made for
    std::int32_t SaverHeight = 0;
    std::int32_t SaverScale = 0;
    std::int32_t SaverScale120 = 0;
    bool Removed = false;  // the output went away: saver and surface go at the next pump
    // The compositor closed its layer surface (an output switched off, say): saver and surface
    // go, and a new surface comes with the output's next description (ShutOut until then).
    bool Closed = false;
    bool ShutOut = false;
    std::vector<wl_output*> Entered;  // the window: the outputs it is on
    Form* Saver = nullptr;             // the form drawing on this surface
    bool CommitDue = false;            // its strips changed: one commit shows them all
    std::uint64_t Commits = 0;         // of its surface by the loop, which a canvas counts on
    // The surface shows a form's own buffer (an output at a fractional scale), not the black
    // pixel: a new configure keeps it.
    bool Painted = false;
    // The frame asked with the last commit of a step, until the compositor says it is time for
    // the next one. A step that finds it still pending stays uncommitted and stops the saver
    // (Unseen) until the compositor asks: nothing is drawn while the output is off, locked
    // or hidden.
    wl_callback* Frame = nullptr;
    bool Unseen = false;
    SeenListener* Watch = nullptr;  // told of Unseen's changes
};

struct Connection {
    wl_display* Display = nullptr;
    wl_compositor* Compositor = nullptr;
    wl_subcompositor* Subcompositor = nullptr;
    wl_shm* Shm = nullptr;
    wp_viewporter* Viewporter = nullptr;
    // Bumped by every connect, so that forms made for an earlier connection leave it alone.
    unsigned Generation = 0;
};

[[nodiscard]] Connection& Conn();
[[nodiscard]] Output* FindOutput(OutputId id);
// The form drawing on an output's surface (null: none); input goes to it.
void AttachForm(OutputId id, Form* form);
// Asks for one commit of the output's surface at the end of the loop's round: the strips'
// changes of a whole step show together, for one commit per step.
void CommitLater(OutputId id);
// Puts the black pixel back on an output's surface that a form painted, and shows it.
void ShowBlack(OutputId id);
// Has `listener` told whether anyone sees the output's surface, until UnwatchSeen; returns
// whether it is unseen now (false: no such output).
bool WatchSeen(OutputId id, SeenListener* listener);
// Forgets `listener` wherever it is still registered.
void UnwatchSeen(SeenListener* listener);
// The surfaces' empty input region: input goes to the output's own surface, not to a strip.
[[nodiscard]] wl_region* EmptyRegion();

}  // namespace plat::wl
