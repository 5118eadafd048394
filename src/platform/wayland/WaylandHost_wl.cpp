// The host: the connection to the compositor, opened and closed, and the functions of
// WaylandHost.h and WaylandConnection.h over its one state. Its jobs are units of their own
// beside it: the registry (WaylandRegistry_wl.cpp), the outputs and their surfaces
// (WaylandOutputs_wl.cpp), the seat (WaylandSeat_wl.cpp), idleness (WaylandIdle_wl.cpp) and
// the loop (WaylandLoop_wl.cpp). Proxies are destroyed in the reverse order of their making.
#include <cstdlib>
#include <string>
#include <utility>

#include "base/Checked.h"
#include "platform/Application.h"
#include "base/Errors.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandHost.h"
#include "platform/wayland/WaylandHostState.h"

namespace plat::wl {

HostState& Host() {
    static HostState state;
    return state;
}

void EndSaver(HostState& h) {
    if (h.Kind == Mode::Idle) {
        h.CoverEndedDue = true;
        return;
    }
    Application::Instance().Terminate();
}

Connection& Conn() {
    return Host().Conn;
}

Output* FindOutput(OutputId id) {
    for (auto& o : Host().Outputs) {
        if (o->Id == id && !o->Removed) return o.get();
    }
    return nullptr;
}

void AttachForm(OutputId id, Form* form) {
    for (auto& o : Host().Outputs) {
        if (o->Id == id) o->Saver = form;
    }
}

void CommitLater(OutputId id) {
    for (auto& o : Host().Outputs) {
        if (o->Id == id) o->CommitDue = true;
    }
}

void ShowBlack(OutputId id) {
    Output* o = FindOutput(id);
    // A closed layer surface takes no more commits; it goes with its saver.
    if (o == nullptr || o->Surface == nullptr || !o->Painted || o->Closed) return;
    o->Painted = false;
    AttachBlack(*o);
    wl_surface_commit(o->Surface);
    o->Commits = checked::Add(o->Commits, std::uint64_t{1});
}

bool WatchSeen(OutputId id, SeenListener* listener) {
    Output* o = FindOutput(id);
    if (o == nullptr) return false;
    o->Watch = listener;
    return o->Unseen;
}

void UnwatchSeen(SeenListener* listener) {
    for (auto& o : Host().Outputs) {
        if (o->Watch == listener) o->Watch = nullptr;
    }
}

wl_region* EmptyRegion() {
    return Host().Empty;
}

void Connect(Mode mode, Events events) {
    if (Connected()) throw Exception("Already connected");
    HostState& h = Host();
    const unsigned generation = h.Conn.Generation + 1;
    h.Conn = Connection{};
    h.Conn.Generation = generation;
    h.Kind = mode;
    h.On = std::move(events);
    h.Input.Host = &h;
    h.Gone = false;
    h.Covering = mode != Mode::Idle;
    h.Idle.IdledDue = false;
    h.CoverEndedDue = false;
    h.Conn.Display = wl_display_connect(nullptr);
    if (h.Conn.Display == nullptr) {
        const char* name = std::getenv("WAYLAND_DISPLAY");
        throw Exception("Cannot connect to the Wayland compositor " + std::string(name != nullptr ? name : "wayland-0"));
    }
    try {
        ListenToRegistry(h);
        // The globals, then what they describe (outputs' scales, the seat's devices).
        if (wl_display_roundtrip(h.Conn.Display) < 0 || wl_display_roundtrip(h.Conn.Display) < 0)
            throw Exception("The compositor went away");
        const Connection& c = h.Conn;
        if (c.Compositor == nullptr || c.Subcompositor == nullptr || c.Shm == nullptr)
            throw Exception("The compositor lacks wl_compositor 4, wl_subcompositor or wl_shm");
        if (c.Viewporter == nullptr) throw Exception("The compositor lacks wp_viewporter");
        if (h.WmBase == nullptr && (mode == Mode::Window || h.LayerShell == nullptr))
            throw Exception("The compositor offers neither the layer shell nor xdg_wm_base");
        MakeKeymapContext(h.Input);
        h.Empty = wl_compositor_create_region(h.Conn.Compositor);
        MakeBlackBuffer(h);
        OpenWake(h);
        if (mode == Mode::Window) AddWindow(h);
        Flush(h);
    } catch (...) {
        Disconnect();
        throw;
    }
}

void Disconnect() {
    HostState& h = Host();
    CloseWake(h);
    h.Extra = nullptr;
    if (h.Conn.Display == nullptr) return;
    while (!h.Outputs.empty()) DestroyLastOutput(h);
    if (h.CloseSync != nullptr) wl_callback_destroy(h.CloseSync);
    h.CloseSync = nullptr;
    h.CloseCheckDue = false;
    ReleaseIdle(h.Idle);
    ReleaseSeat(h.Input);
    DropKeymapContext(h.Input);
    DestroyBlackBuffer(h);
    if (h.Empty != nullptr) wl_region_destroy(h.Empty);
    h.Empty = nullptr;
    ReleaseGlobals(h);
    Flush(h);
    Connection& c = h.Conn;
    wl_display_disconnect(c.Display);
    const unsigned generation = c.Generation;
    c = Connection{};
    c.Generation = generation;
}

bool Connected() {
    return Host().Conn.Display != nullptr;
}

bool UsesLayerShell() {
    const HostState& h = Host();
    return h.Kind != Mode::Window && h.LayerShell != nullptr;
}

void Cover(bool on) {
    HostState& h = Host();
    if (h.Kind != Mode::Idle) throw Exception("Only the idle mode covers and uncovers");
    h.Covering = on;
    for (auto& o : h.Outputs) {
        if (on) {
            // At once, not at the next round: the loop may be about to sleep.
            if (o->Done && !o->ShutOut && !o->Removed && o->Surface == nullptr) MakeSurface(*o);
            continue;
        }
        o->Saver = nullptr;
        ForgetInputOn(h.Input, o.get());
        DestroySurface(*o);
        o->Closed = false;
        o->ShutOut = false;
        o->SaverWidth = o->SaverHeight = o->SaverScale = o->SaverScale120 = 0;
    }
    // An end of the cover that came with this one's making belongs to the last round.
    h.CoverEndedDue = false;
}

bool OffersIdleNotifier() {
    const HostState& h = Host();
    return h.Idle.Notifier != nullptr && h.Input.Seat != nullptr;
}

void WatchIdle(std::uint32_t timeoutMs) {
    WatchIdle(Host(), timeoutMs);
}

void SetLoopSource(LoopSource source) {
    Host().Extra = std::move(source);
}

void SaverClosed() {
    EndSaver(Host());
}

bool CompositorGone() {
    return Host().Gone;
}

bool OffersInput() {
    return OffersInput(Host().Input);
}

void Pump(int timeoutMs) {
    Pump(Host(), timeoutMs);
}

void WakeLoop() {
    Wake(Host());
}

void SetCurrentOutput(OutputId id) {
    Host().Current = id;
}

OutputId CurrentOutput() {
    return Host().Current;
}

std::optional<OutputInfo> DescribeOutput(OutputId id) {
    const Output* o = FindOutput(id);
    if (o == nullptr) return std::nullopt;
    const std::int32_t scale120 = Scale120Of(o->Facts);
    if (!IsFractional(scale120)) return OutputInfo{o->Width, o->Height, o->Scale, scale120};
    // At a fractional scale the saver works in blocks of k of the output's pixels.
    const std::int32_t k = BlockScaleOf(scale120);
    return OutputInfo{PixelsOf(o->Width, scale120) / k, PixelsOf(o->Height, scale120) / k, k, scale120};
}

}  // namespace plat::wl
