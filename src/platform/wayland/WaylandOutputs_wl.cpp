// The outputs: what the compositor says of each (wl_output, its logical size through
// xdg-output, its surface's preferred fractional scale), the surface that covers it (a layer
// surface, or a fullscreen toplevel; the window's in Mode::Window), black until a form draws,
// and the savers made afresh as outputs come, change and go.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "base/Checked.h"
#include "base/Errors.h"
#include "platform/Form.h"
#include "platform/wayland/WaylandHostState.h"

namespace plat::wl {
namespace {

// The window's size until the compositor picks one: tall enough for four trains.
constexpr std::int32_t kWindowWidth = 1024;
constexpr std::int32_t kWindowHeight = 640;
constexpr std::uint32_t kOutputVersion = 3;  // scale and done; release

// ---- the window's outputs (its scale is the largest of theirs) ----

std::int32_t WindowScale(const Output& window) {
    std::int32_t scale = 1;
    for (wl_output* entered : window.Entered) {
        for (auto& o : window.Host->Outputs) {
            if (o->Proxy == entered) scale = std::max(scale, o->Scale);
        }
    }
    return scale;
}

void OnSurfaceEnter(void* data, wl_surface*, wl_output* output) {
    auto& o = *static_cast<Output*>(data);
    if (o.Id != kWindowId) return;
    o.Entered.push_back(output);
    o.Scale = WindowScale(o);
}

void OnSurfaceLeave(void* data, wl_surface*, wl_output* output) {
    auto& o = *static_cast<Output*>(data);
    if (o.Id != kWindowId) return;
    std::erase(o.Entered, output);
    o.Scale = WindowScale(o);
}

const wl_surface_listener kSurfaceListener = {&OnSurfaceEnter, &OnSurfaceLeave};

// ---- surfaces ----

// The surface got its size: black over all of it, and the saver made afresh when the size or
// scale differs from what it was made for (ApplyOutputChanges does that).
void Configured(Output& o, std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) {
        width = o.Width > 0 ? o.Width : kWindowWidth;
        height = o.Height > 0 ? o.Height : kWindowHeight;
    }
    o.Width = width;
    o.Height = height;
    o.Configured = true;
    wp_viewport_set_destination(o.Viewport, width, height);
    // A canvas keeps its picture until its saver, made afresh for a new size, gives it back.
    if (!o.Painted) AttachBlack(o);
    wl_region* opaque = wl_compositor_create_region(o.Host->Conn.Compositor);
    wl_region_add(opaque, 0, 0, width, height);
    wl_surface_set_opaque_region(o.Surface, opaque);
    wl_region_destroy(opaque);
    // Counted: it also shows whatever a canvas attached since the last step's commit.
    wl_surface_commit(o.Surface);
    o.Commits = checked::Add(o.Commits, std::uint64_t{1});
}

void OnLayerConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t width,
                      std::uint32_t height) {
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    Configured(*static_cast<Output*>(data), static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
}

void OnCloseSynced(void* data, wl_callback* callback, std::uint32_t) {
    HostState& h = *static_cast<HostState*>(data);
    wl_callback_destroy(callback);
    if (h.CloseSync == callback) h.CloseSync = nullptr;
    h.CloseCheckDue = true;
}

const wl_callback_listener kCloseSyncListener = {&OnCloseSynced};

void OnLayerClosed(void* data, zwlr_layer_surface_v1*) {
    auto& o = *static_cast<Output*>(data);
    HostState& h = *o.Host;
    o.Closed = true;
    if (h.CloseSync != nullptr) return;
    h.CloseSync = wl_display_sync(h.Conn.Display);
    wl_callback_add_listener(h.CloseSync, &kCloseSyncListener, &h);
}

const zwlr_layer_surface_v1_listener kLayerListener = {&OnLayerConfigure, &OnLayerClosed};

void OnXdgSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    auto& o = *static_cast<Output*>(data);
    Configured(o, o.PendingWidth, o.PendingHeight);
}

const xdg_surface_listener kXdgSurfaceListener = {&OnXdgSurfaceConfigure};

void OnToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
    auto& o = *static_cast<Output*>(data);
    o.PendingWidth = width;
    o.PendingHeight = height;
}

void OnToplevelClose(void* data, xdg_toplevel*) {
    auto& o = *static_cast<Output*>(data);
    if (o.Saver != nullptr) {
        o.Saver->Close();
    } else {
        EndSaver(*o.Host);
    }
}

void OnToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener kToplevelListener = {&OnToplevelConfigure, &OnToplevelClose, &OnToplevelBounds,
                                                 &OnToplevelCapabilities};

void OnPreferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
    const std::uint32_t most = 64 * kScaleOne;
    static_cast<Output*>(data)->Facts.Preferred120 = static_cast<std::int32_t>(std::min(scale, most));
}

const wp_fractional_scale_v1_listener kFractionalScaleListener = {&OnPreferredScale};

// ---- outputs ----

void OnOutputGeometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                      std::int32_t, const char*, const char*, std::int32_t transform) {
    // The odd transforms turn the output a quarter.
    static_cast<Output*>(data)->Facts.Rotated = (transform & 1) != 0;
}

void OnOutputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
                  std::int32_t) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    auto& o = *static_cast<Output*>(data);
    o.Facts.ModeWidth = width;
    o.Facts.ModeHeight = height;
}

void OnOutputDone(void* data, wl_output*) {
    auto& o = *static_cast<Output*>(data);
    o.Done = true;
    o.ShutOut = false;
    // The window's scale follows the outputs it is on.
    for (auto& w : o.Host->Outputs) {
        if (w->Id == kWindowId) w->Scale = WindowScale(*w);
    }
}

void OnOutputScale(void* data, wl_output*, std::int32_t factor) {
    auto& o = *static_cast<Output*>(data);
    o.Scale = std::max(1, factor);
    o.Facts.Integer = o.Scale;
}

void OnOutputName(void*, wl_output*, const char*) {}
void OnOutputDescription(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener = {&OnOutputGeometry, &OnOutputMode, &OnOutputDone,
                                            &OnOutputScale,    &OnOutputName, &OnOutputDescription};

// ---- the outputs' logical sizes ----

void OnXdgLogicalPosition(void*, zxdg_output_v1*, std::int32_t, std::int32_t) {}

void OnXdgLogicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
    auto& o = *static_cast<Output*>(data);
    o.Facts.LogicalWidth = width;
    o.Facts.LogicalHeight = height;
}

void OnXdgDone(void*, zxdg_output_v1*) {}
void OnXdgName(void*, zxdg_output_v1*, const char*) {}
void OnXdgDescription(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener kXdgOutputListener = {&OnXdgLogicalPosition, &OnXdgLogicalSize, &OnXdgDone,
                                                    &OnXdgName, &OnXdgDescription};

void DestroyOutput(HostState& h, std::vector<std::unique_ptr<Output>>::iterator it) {
    Output& o = **it;
    ForgetInputOn(h.Input, &o);
    DestroySurface(o);
    if (o.XdgOutput != nullptr) zxdg_output_v1_destroy(o.XdgOutput);
    o.XdgOutput = nullptr;
    if (o.Proxy != nullptr) {
        if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(o.Proxy)) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
            wl_output_release(o.Proxy);
        } else {
            wl_output_destroy(o.Proxy);
        }
    }
    h.Outputs.erase(it);
}

// "closed": the compositor will show that surface no more (its output went, or it chose not
// to show it there). While outputs remain but none has a surface of ours, nothing of the
// saver shows and nothing will until the compositor describes an output anew, which it may
// never do: the saver is over (an idle daemon's saver ends, the idle mode's round ends).
// Outputs all removed are another matter: the program waits for the next one, as a saver
// keeps a screen that is unplugged for a moment.
void NoticeNothingShown(HostState& h) {
    if (h.Kind == Mode::Window || !h.Covering) return;
    bool remain = false;
    for (const auto& o : h.Outputs) {
        if (o->Removed) continue;
        // A surface, or one to come with the output's first description.
        if (o->Surface != nullptr || !o->ShutOut) return;
        remain = true;
    }
    if (remain) EndSaver(h);
}

}  // namespace

void AddOutput(HostState& h, wl_registry* registry, std::uint32_t name, std::uint32_t version) {
    auto o = std::make_unique<Output>();
    o->Host = &h;
    o->Id = name;
    o->Proxy = static_cast<wl_output*>(
        wl_registry_bind(registry, name, &wl_output_interface, std::min(version, kOutputVersion)));
    wl_output_add_listener(o->Proxy, &kOutputListener, o.get());
    WatchLogicalSize(h, *o);
    h.Outputs.push_back(std::move(o));
}

void WatchLogicalSize(HostState& h, Output& o) {
    if (h.XdgOutputs == nullptr || o.Proxy == nullptr || o.XdgOutput != nullptr) return;
    o.XdgOutput = zxdg_output_manager_v1_get_xdg_output(h.XdgOutputs, o.Proxy);
    zxdg_output_v1_add_listener(o.XdgOutput, &kXdgOutputListener, &o);
}

void AddWindow(HostState& h) {
    auto window = std::make_unique<Output>();
    window->Host = &h;
    window->Id = kWindowId;
    window->Done = true;
    MakeSurface(*window);
    h.Outputs.push_back(std::move(window));
}

void MakeSurface(Output& o) {
    HostState& h = *o.Host;
    o.Surface = wl_compositor_create_surface(h.Conn.Compositor);
    wl_surface_add_listener(o.Surface, &kSurfaceListener, &o);
    o.Viewport = wp_viewporter_get_viewport(h.Conn.Viewporter, o.Surface);
    if (h.FractionalScales != nullptr) {
        o.FractionalScale =
            wp_fractional_scale_manager_v1_get_fractional_scale(h.FractionalScales, o.Surface);
        wp_fractional_scale_v1_add_listener(o.FractionalScale, &kFractionalScaleListener, &o);
    }
    if (o.Id != kWindowId && h.LayerShell != nullptr) {
        o.Layer = zwlr_layer_shell_v1_get_layer_surface(h.LayerShell, o.Surface, o.Proxy,
                                                        ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "mareto");
        zwlr_layer_surface_v1_add_listener(o.Layer, &kLayerListener, &o);
        zwlr_layer_surface_v1_set_anchor(o.Layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                      ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                      ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                      ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_size(o.Layer, 0, 0);
        // -1: edge to edge, over the zones panels keep for themselves.
        zwlr_layer_surface_v1_set_exclusive_zone(o.Layer, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(o.Layer,
                                                         ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    } else {
        o.XdgSurface = xdg_wm_base_get_xdg_surface(h.WmBase, o.Surface);
        xdg_surface_add_listener(o.XdgSurface, &kXdgSurfaceListener, &o);
        o.Toplevel = xdg_surface_get_toplevel(o.XdgSurface);
        xdg_toplevel_add_listener(o.Toplevel, &kToplevelListener, &o);
        xdg_toplevel_set_title(o.Toplevel, "mareto-wayland");
        xdg_toplevel_set_app_id(o.Toplevel, "mareto");
        if (o.Id != kWindowId) xdg_toplevel_set_fullscreen(o.Toplevel, o.Proxy);
    }
    wl_surface_commit(o.Surface);
}

void DestroySurface(Output& o) {
    if (o.FractionalScale != nullptr) wp_fractional_scale_v1_destroy(o.FractionalScale);
    o.FractionalScale = nullptr;
    o.Facts.Preferred120 = 0;
    if (o.Frame != nullptr) wl_callback_destroy(o.Frame);
    o.Frame = nullptr;
    o.Unseen = false;
    o.Painted = false;
    if (o.Toplevel != nullptr) xdg_toplevel_destroy(o.Toplevel);
    if (o.XdgSurface != nullptr) xdg_surface_destroy(o.XdgSurface);
    if (o.Layer != nullptr) zwlr_layer_surface_v1_destroy(o.Layer);
    if (o.Viewport != nullptr) wp_viewport_destroy(o.Viewport);
    if (o.Surface != nullptr) wl_surface_destroy(o.Surface);
    o.Toplevel = nullptr;
    o.XdgSurface = nullptr;
    o.Layer = nullptr;
    o.Viewport = nullptr;
    o.Surface = nullptr;
    o.Configured = false;
}

void DestroyLastOutput(HostState& h) {
    DestroyOutput(h, h.Outputs.end() - 1);
}

Output* OutputOfSurface(HostState& h, wl_surface* surface) {
    for (auto& o : h.Outputs) {
        if (o->Surface == surface && surface != nullptr) return o.get();
    }
    return nullptr;
}

// ---- the black pixel ----

void MakeBlackBuffer(HostState& h) {
    const int fd = memfd_create("mareto-black", MFD_CLOEXEC);
    if (fd < 0) throw EOutOfResources("Cannot create shared memory");
    const std::uint32_t black = 0xFF000000u;
    const bool ok = ::write(fd, &black, sizeof black) == static_cast<ssize_t>(sizeof black);
    if (ok) {
        h.BlackPool = wl_shm_create_pool(h.Conn.Shm, fd, sizeof black);
        h.Black = wl_shm_pool_create_buffer(h.BlackPool, 0, 1, 1, 4, WL_SHM_FORMAT_XRGB8888);
    }
    ::close(fd);
    if (!ok) throw EOutOfResources("Cannot write shared memory");
}

void DestroyBlackBuffer(HostState& h) {
    if (h.Black != nullptr) wl_buffer_destroy(h.Black);
    if (h.BlackPool != nullptr) wl_shm_pool_destroy(h.BlackPool);
    h.Black = nullptr;
    h.BlackPool = nullptr;
}

void AttachBlack(Output& o) {
    // The middle of the pixel: a compositor whose fixed-point scaling over- or undershoots by
    // a fraction of a pixel still samples black, where the whole pixel left rows at an edge.
    wp_viewport_set_source(o.Viewport, wl_fixed_from_double(0.25), wl_fixed_from_double(0.25),
                           wl_fixed_from_double(0.5), wl_fixed_from_double(0.5));
    wl_surface_attach(o.Surface, o.Host->Black, 0, 0);
    wl_surface_damage_buffer(o.Surface, 0, 0, 1, 1);
}

void ApplyOutputChanges(HostState& h) {
    for (std::size_t k = 0; k < h.Outputs.size();) {
        Output& o = *h.Outputs[k];
        if (o.Removed) {
            if (o.Saver != nullptr && h.On.OutputGone) h.On.OutputGone(o.Id);
            o.Saver = nullptr;
            DestroyOutput(h, h.Outputs.begin() + static_cast<std::ptrdiff_t>(k));
            continue;
        }
        if (o.Closed) {
            if (o.Saver != nullptr && h.On.OutputGone) h.On.OutputGone(o.Id);
            o.Saver = nullptr;
            ForgetInputOn(h.Input, &o);
            DestroySurface(o);
            o.Closed = false;
            // Not at once: a compositor that closes every surface of the output would have us
            // make one after another. The output described anew, or the idle mode's next round,
            // tries again.
            o.ShutOut = true;
            o.SaverWidth = o.SaverHeight = o.SaverScale = o.SaverScale120 = 0;
        }
        if (h.Kind != Mode::Window && h.Covering && o.Done && !o.ShutOut && o.Surface == nullptr)
            MakeSurface(o);
        const std::int32_t scale120 = Scale120Of(o.Facts);
        if (o.Configured && (o.Width != o.SaverWidth || o.Height != o.SaverHeight || o.Scale != o.SaverScale ||
                             scale120 != o.SaverScale120)) {
            o.SaverWidth = o.Width;
            o.SaverHeight = o.Height;
            o.SaverScale = o.Scale;
            o.SaverScale120 = scale120;
            // A new saver starts unpaused; a frame still pending stops it at its first step.
            o.Unseen = false;
            if (h.On.OutputReady) h.On.OutputReady(o.Id);
        }
        if (o.Unseen && o.Frame == nullptr) TellSeen(o, true);
        ++k;
    }
    if (std::exchange(h.CloseCheckDue, false)) NoticeNothingShown(h);
}

}  // namespace plat::wl
