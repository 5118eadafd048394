#pragma once
// The host's state, shared by the units of the host only (WaylandHost_wl.cpp and the
// registry, outputs, seat, idle and loop units beside it). One instance, behind the public
// functions of WaylandHost.h; every listener reaches its part of it through its data pointer.
#ifndef MARETO_WAYLAND
#error "Wayland build only"
#endif
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandHost.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace plat::wl {

// The seat and its devices (WaylandSeat_wl.cpp): the input that ends a saver.
struct SeatState {
    HostState* Host = nullptr;
    wl_seat* Seat = nullptr;
    std::uint32_t Name = 0;  // its registry name
    wl_pointer* Pointer = nullptr;
    wl_keyboard* Keyboard = nullptr;
    wl_touch* Touch = nullptr;
    xkb_context* Xkb = nullptr;
    xkb_keymap* Keymap = nullptr;
    xkb_state* KeyState = nullptr;
    Output* PointerOn = nullptr;
    Output* KeyboardOn = nullptr;
};

// The compositor's idle notifications (WaylandIdle_wl.cpp).
struct IdleState {
    ext_idle_notifier_v1* Notifier = nullptr;
    ext_idle_notification_v1* Notification = nullptr;
    bool IdledDue = false;  // for the program to hear outside the event handlers
};

struct HostState {
    Connection Conn;
    Mode Kind = Mode::Outputs;
    Events On;
    wl_registry* Registry = nullptr;
    zwlr_layer_shell_v1* LayerShell = nullptr;
    wp_fractional_scale_manager_v1* FractionalScales = nullptr;
    zxdg_output_manager_v1* XdgOutputs = nullptr;
    xdg_wm_base* WmBase = nullptr;
    SeatState Input;
    IdleState Idle;
    wl_region* Empty = nullptr;
    // One black pixel, stretched by each output's viewport.
    wl_shm_pool* BlackPool = nullptr;
    wl_buffer* Black = nullptr;
    std::vector<std::unique_ptr<Output>> Outputs;
    OutputId Current = 0;
    int WakeFd = -1;
    bool Gone = false;
    // Mode::Idle: whether the outputs are to be covered, and whether input ended the cover,
    // for the program to hear outside the event handlers.
    bool Covering = true;
    bool CoverEndedDue = false;
    // A layer surface was closed: whether any surface of ours is left is judged once the
    // compositor has answered a sync asked after the close, by when the output's removal,
    // sent with the close when the output went, has come too.
    wl_callback* CloseSync = nullptr;
    bool CloseCheckDue = false;
    LoopSource Extra;
};

// The one instance, for the public functions of WaylandHost.h.
[[nodiscard]] HostState& Host();

// ---- the host (WaylandHost_wl.cpp) ----
// A saver's surface ended: the program ends, or in Mode::Idle the cover.
void EndSaver(HostState& h);

// ---- the registry (WaylandRegistry_wl.cpp) ----
// Listens to the registry, which binds the globals as they come.
void ListenToRegistry(HostState& h);
// Destroys the globals bound (not the seat's, the outputs' or the idle notifier's) and the
// registry.
void ReleaseGlobals(HostState& h);

// ---- the outputs (WaylandOutputs_wl.cpp) ----
// A wl_output global, bound: its description is listened to.
void AddOutput(HostState& h, wl_registry* registry, std::uint32_t name, std::uint32_t version);
void WatchLogicalSize(HostState& h, Output& o);
// The window of Mode::Window, with its surface.
void AddWindow(HostState& h);
void MakeSurface(Output& o);
void DestroySurface(Output& o);
// Destroys the last output, surface and proxies.
void DestroyLastOutput(HostState& h);
[[nodiscard]] Output* OutputOfSurface(HostState& h, wl_surface* surface);
void MakeBlackBuffer(HostState& h);
void DestroyBlackBuffer(HostState& h);
void AttachBlack(Output& o);
// What the events changed, outside their handlers: savers for surfaces that got a size or a
// scale, none for outputs that went away, surfaces for outputs that are described.
void ApplyOutputChanges(HostState& h);

// ---- the seat (WaylandSeat_wl.cpp) ----
void BindSeat(HostState& h, wl_registry* registry, std::uint32_t name, std::uint32_t version);
// The seat removed or the connection closing: its devices go, and the seat with them.
void ReleaseSeat(SeatState& s);
void ForgetInputOn(SeatState& s, const Output* o);
void MakeKeymapContext(SeatState& s);
void DropKeymapContext(SeatState& s);
[[nodiscard]] bool OffersInput(const SeatState& s);

// ---- idleness (WaylandIdle_wl.cpp) ----
void BindIdleNotifier(HostState& h, wl_registry* registry, std::uint32_t name, std::uint32_t version);
void WatchIdle(HostState& h, std::uint32_t timeoutMs);
void ReleaseIdle(IdleState& idle);
// Idled first: one that came with the input ending the cover is stale, and is dropped with its
// notification when the program asks afresh.
void ApplyIdleChanges(HostState& h);

// ---- the loop (WaylandLoop_wl.cpp) ----
void OpenWake(HostState& h);
void CloseWake(HostState& h);
void Wake(HostState& h);
// The compositor went away: the program ends quietly.
void MarkGone(HostState& h);
// The commits asked for (one per output and step, each with its frame), then the socket.
void Flush(HostState& h);
// Tells the output's watch whether anyone sees its surface.
void TellSeen(Output& o, bool seen);
void Pump(HostState& h, int timeoutMs);

}  // namespace plat::wl
