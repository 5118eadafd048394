// The compositor's globals: bound as the registry offers them, at the versions the program
// uses, and destroyed in the reverse order when the connection closes.
#include <algorithm>
#include <string_view>

#include "platform/wayland/WaylandHostState.h"

namespace plat::wl {
namespace {

// Turns the registry's announcements into the proxies kept in HostState and its Connection.
// ListenToRegistry installs OnGlobal and OnGlobalRemove, which run later, as the display's events
// are dispatched. OnGlobal picks a global by its interface name and hands seats, idle notifiers
// and outputs to functions of their own. A null pointer means not bound: OnGlobal then takes the
// first usable offer, and ReleaseGlobals skips it, so it can follow a start that got only halfway.
constexpr std::uint32_t kCompositorVersion = 4;  // damage_buffer
constexpr std::uint32_t kLayerShellVersion = 4;

// Binding above the offered version is a protocol error, so the lower one is taken: offered 6 and
// wanted 4 gives 4, offered 2 and wanted 4 gives 2.
template <class T>
T* Bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface, std::uint32_t offered,
        std::uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

// A ping left unanswered lets the compositor take the program for hung.
void OnPing(void*, xdg_wm_base* base, std::uint32_t serial) {
    xdg_wm_base_pong(base, serial);
}

// libwayland keeps the pointer to a listener, not a copy, so the table has to outlive the proxy.
const xdg_wm_base_listener kWmBaseListener = {&OnPing};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    HostState& h = *static_cast<HostState*>(data);
    Connection& c = h.Conn;
    // Compared as text, since the name in the event and the one in the interface table are
    // different pointers.
    const std::string_view i = interface;
    if (i == wl_compositor_interface.name && c.Compositor == nullptr) {
        // Too old an offer leaves Compositor null instead of binding one without the request.
        if (version < kCompositorVersion) return;
        c.Compositor = Bind<wl_compositor>(registry, name, &wl_compositor_interface, version, kCompositorVersion);
    } else if (i == wl_subcompositor_interface.name && c.Subcompositor == nullptr) {
        c.Subcompositor = Bind<wl_subcompositor>(registry, name, &wl_subcompositor_interface, version, 1);
    } else if (i == wl_shm_interface.name && c.Shm == nullptr) {
        c.Shm = Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
    } else if (i == wp_viewporter_interface.name && c.Viewporter == nullptr) {
        c.Viewporter = Bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1);
    } else if (i == zwlr_layer_shell_v1_interface.name && h.LayerShell == nullptr) {
        h.LayerShell =
            Bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface, version, kLayerShellVersion);
    } else if (i == xdg_wm_base_interface.name && h.WmBase == nullptr) {
        h.WmBase = Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 1);
        xdg_wm_base_add_listener(h.WmBase, &kWmBaseListener, &h);
    } else if (i == wl_seat_interface.name && h.Input.Seat == nullptr) {
        BindSeat(h, registry, name, version);
    } else if (i == ext_idle_notifier_v1_interface.name && h.Idle.Notifier == nullptr) {
        BindIdleNotifier(h, registry, name, version);
    } else if (i == wp_fractional_scale_manager_v1_interface.name && h.FractionalScales == nullptr) {
        h.FractionalScales = Bind<wp_fractional_scale_manager_v1>(
            registry, name, &wp_fractional_scale_manager_v1_interface, version, 1);
    } else if (i == zxdg_output_manager_v1_interface.name && h.XdgOutputs == nullptr) {
        // Version 2: the logical size as the compositor has it, not one derived by the client.
        if (version < 2) return;
        h.XdgOutputs = Bind<zxdg_output_manager_v1>(registry, name, &zxdg_output_manager_v1_interface, version, 3);
        // The registry promises no order, so outputs announced before this manager are caught up
        // here.
        for (auto& o : h.Outputs) WatchLogicalSize(h, *o);
    } else if (i == wl_output_interface.name) {
        if (version < 2) return;
        AddOutput(h, registry, name, version);
    }
}

void OnGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    HostState& h = *static_cast<HostState*>(data);
    for (auto& o : h.Outputs) {
        // Only marked: the entry stays in the list, so pointers to it, such as the seat's
        // PointerOn, are not left dangling by this event.
        if (o->Id == name) o->Removed = true;
    }
    // ReleaseSeat nulls Seat, which lets OnGlobal take a seat announced later.
    if (name == h.Input.Name && h.Input.Seat != nullptr) ReleaseSeat(h.Input);
}

const wl_registry_listener kRegistryListener = {&OnGlobal, &OnGlobalRemove};

}  // namespace

// Needs an open display. Nothing is bound on return, and h is handed over by address, so it must
// stay where it is while the registry lives.
void ListenToRegistry(HostState& h) {
    h.Registry = wl_display_get_registry(h.Conn.Display);
    wl_registry_add_listener(h.Registry, &kRegistryListener, &h);
}

void ReleaseGlobals(HostState& h) {
    if (h.FractionalScales != nullptr) wp_fractional_scale_manager_v1_destroy(h.FractionalScales);
    if (h.XdgOutputs != nullptr) zxdg_output_manager_v1_destroy(h.XdgOutputs);
    h.FractionalScales = nullptr;
    h.XdgOutputs = nullptr;
    if (h.WmBase != nullptr) xdg_wm_base_destroy(h.WmBase);
    // The shell's destroy request came with version 3; before, the proxy only goes.
    if (h.LayerShell != nullptr) {
        // The proxy has the version Bind settled on: a shell offered at 2 is bound at 2, and
        // sending it a request from version 3 would be a protocol error.
        if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(h.LayerShell)) >=
            ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION) {
            zwlr_layer_shell_v1_destroy(h.LayerShell);
        } else {
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(h.LayerShell));
        }
    }
    h.WmBase = nullptr;
    h.LayerShell = nullptr;
    Connection& c = h.Conn;
    if (c.Viewporter != nullptr) wp_viewporter_destroy(c.Viewporter);
    if (c.Shm != nullptr) wl_shm_destroy(c.Shm);
    if (c.Subcompositor != nullptr) wl_subcompositor_destroy(c.Subcompositor);
    if (c.Compositor != nullptr) wl_compositor_destroy(c.Compositor);
    c.Viewporter = nullptr;
    c.Shm = nullptr;
    c.Subcompositor = nullptr;
    c.Compositor = nullptr;
    // The registry has no destroy request of its own; this frees the client's proxy.
    if (h.Registry != nullptr) wl_registry_destroy(h.Registry);
    h.Registry = nullptr;
}

}  // namespace plat::wl
