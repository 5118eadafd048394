// The connection to the compositor, one surface per output (or the window), the input that
// ends the program, and the event loop. Listeners are static tables beside their handlers;
// proxies are destroyed in the reverse order of their making.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/Application.h"
#include "platform/AwayWatch.h"
#include "base/Checked.h"
#include "platform/Errors.h"
#include "platform/Form.h"
#include "platform/Thread.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandHost.h"

namespace plat::wl {
namespace {

// The window's size until the compositor picks one: tall enough for four trains.
constexpr std::int32_t kWindowWidth = 1024;
constexpr std::int32_t kWindowHeight = 640;
constexpr std::uint16_t kVkEscape = 0x1B;
constexpr std::uint16_t kVkQ = 0x51;
constexpr std::uint16_t kVkAnyKey = 0x20;
constexpr std::uint32_t kCompositorVersion = 4;  // damage_buffer
constexpr std::uint32_t kOutputVersion = 3;      // scale and done; release
constexpr std::uint32_t kSeatVersion = 5;        // release of pointer, keyboard and touch
constexpr std::uint32_t kLayerShellVersion = 4;
constexpr std::uint32_t kEvdevOffset = 8;  // xkb key codes are evdev codes plus 8

struct HostState {
    Connection Conn;
    Mode Kind = Mode::Outputs;
    Events On;
    wl_registry* Registry = nullptr;
    zwlr_layer_shell_v1* LayerShell = nullptr;
    wp_fractional_scale_manager_v1* FractionalScales = nullptr;
    zxdg_output_manager_v1* XdgOutputs = nullptr;
    xdg_wm_base* WmBase = nullptr;
    ext_idle_notifier_v1* IdleNotifier = nullptr;
    ext_idle_notification_v1* IdleNotification = nullptr;
    wl_seat* Seat = nullptr;
    std::uint32_t SeatName = 0;
    wl_pointer* Pointer = nullptr;
    wl_keyboard* Keyboard = nullptr;
    wl_touch* Touch = nullptr;
    xkb_context* Xkb = nullptr;
    xkb_keymap* Keymap = nullptr;
    xkb_state* KeyState = nullptr;
    wl_region* Empty = nullptr;
    // One black pixel, stretched by each output's viewport.
    wl_shm_pool* BlackPool = nullptr;
    wl_buffer* Black = nullptr;
    std::vector<std::unique_ptr<Output>> Outputs;
    Output* PointerOn = nullptr;
    Output* KeyboardOn = nullptr;
    OutputId Current = 0;
    int WakeFd = -1;
    bool Gone = false;
    // Mode::Idle: whether the outputs are to be covered, and what came for the program to hear
    // outside the event handlers.
    bool Covering = true;
    bool IdledDue = false;
    bool CoverEndedDue = false;
    // A layer surface was closed: whether any surface of ours is left is judged once the
    // compositor has answered a sync asked after the close, by when the output's removal,
    // sent with the close when the output went, has come too.
    wl_callback* CloseSync = nullptr;
    bool CloseCheckDue = false;
    LoopSource Extra;
};

HostState& Host() {
    static HostState state;
    return state;
}

Output* OutputOfSurface(wl_surface* surface) {
    for (auto& o : Host().Outputs) {
        if (o->Surface == surface && surface != nullptr) return o.get();
    }
    return nullptr;
}

// Input on an output's surface goes to the form drawing there, if any.
template <class F>
void ToForm(Output* o, F&& f) {
    if (o != nullptr && o->Saver != nullptr) f(*o->Saver);
}

// Any form at all: input that names no surface (a touch, a key before focus) ends it too.
Output* AnyOutputWithForm() {
    for (auto& o : Host().Outputs) {
        if (o->Saver != nullptr) return o.get();
    }
    return nullptr;
}

void MarkGone() {
    HostState& h = Host();
    if (h.Gone) return;
    h.Gone = true;
    Application::Instance().Terminate();
}

// ---- the window's outputs (its scale is the largest of theirs) ----

std::int32_t WindowScale(const Output& window) {
    std::int32_t scale = 1;
    for (wl_output* entered : window.Entered) {
        for (auto& o : Host().Outputs) {
            if (o->Proxy == entered) scale = std::max(scale, o->Scale);
        }
    }
    return scale;
}

void OnSurfaceEnter(void*, wl_surface* surface, wl_output* output) {
    Output* o = OutputOfSurface(surface);
    if (o == nullptr || o->Id != kWindowId) return;
    o->Entered.push_back(output);
    o->Scale = WindowScale(*o);
}

void OnSurfaceLeave(void*, wl_surface* surface, wl_output* output) {
    Output* o = OutputOfSurface(surface);
    if (o == nullptr || o->Id != kWindowId) return;
    std::erase(o->Entered, output);
    o->Scale = WindowScale(*o);
}

const wl_surface_listener kSurfaceListener = {&OnSurfaceEnter, &OnSurfaceLeave};

// ---- surfaces ----

void AttachBlack(Output& o) {
    // The middle of the pixel: a compositor whose fixed-point scaling over- or undershoots by
    // a fraction of a pixel still samples black, where the whole pixel left rows at an edge.
    wp_viewport_set_source(o.Viewport, wl_fixed_from_double(0.25), wl_fixed_from_double(0.25),
                           wl_fixed_from_double(0.5), wl_fixed_from_double(0.5));
    wl_surface_attach(o.Surface, Host().Black, 0, 0);
    wl_surface_damage_buffer(o.Surface, 0, 0, 1, 1);
}

// The surface got its size: black over all of it, and the saver made afresh when the size or
// scale differs from what it was made for (Pump does that).
void Configured(Output& o, std::int32_t width, std::int32_t height) {
    HostState& h = Host();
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
    wl_region* opaque = wl_compositor_create_region(h.Conn.Compositor);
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

void OnCloseSynced(void*, wl_callback* callback, std::uint32_t) {
    HostState& h = Host();
    wl_callback_destroy(callback);
    if (h.CloseSync == callback) h.CloseSync = nullptr;
    h.CloseCheckDue = true;
}

const wl_callback_listener kCloseSyncListener = {&OnCloseSynced};

void OnLayerClosed(void* data, zwlr_layer_surface_v1*) {
    HostState& h = Host();
    static_cast<Output*>(data)->Closed = true;
    if (h.CloseSync != nullptr) return;
    h.CloseSync = wl_display_sync(h.Conn.Display);
    wl_callback_add_listener(h.CloseSync, &kCloseSyncListener, nullptr);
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
        SaverClosed();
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

void MakeSurface(Output& o) {
    HostState& h = Host();
    o.Surface = wl_compositor_create_surface(h.Conn.Compositor);
    wl_surface_add_listener(o.Surface, &kSurfaceListener, nullptr);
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

void ForgetInputOn(const Output* o) {
    HostState& h = Host();
    if (h.PointerOn == o) h.PointerOn = nullptr;
    if (h.KeyboardOn == o) h.KeyboardOn = nullptr;
}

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
    for (auto& w : Host().Outputs) {
        if (w->Id == kWindowId) w->Scale = WindowScale(*w);
    }
}

void OnOutputScale(void* data, wl_output*, std::int32_t factor) {
    auto& o = *static_cast<Output*>(data);
    o.Scale = std::max(1, factor);
    o.Facts.Integer = o.Scale;
}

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

void WatchLogicalSize(Output& o) {
    HostState& h = Host();
    if (h.XdgOutputs == nullptr || o.Proxy == nullptr || o.XdgOutput != nullptr) return;
    o.XdgOutput = zxdg_output_manager_v1_get_xdg_output(h.XdgOutputs, o.Proxy);
    zxdg_output_v1_add_listener(o.XdgOutput, &kXdgOutputListener, &o);
}

void OnOutputName(void*, wl_output*, const char*) {}
void OnOutputDescription(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener = {&OnOutputGeometry, &OnOutputMode,        &OnOutputDone,
                                            &OnOutputScale,    &OnOutputName, &OnOutputDescription};

// ---- input ----

void OnPointerEnter(void*, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
                    wl_fixed_t y) {
    HostState& h = Host();
    h.PointerOn = OutputOfSurface(surface);
    if (h.Kind == Mode::Window) return;
    wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);  // hidden
    if (h.PointerOn != nullptr && h.PointerOn->Saver != nullptr && h.On.PointerPlaced) h.On.PointerPlaced();
    ToForm(h.PointerOn, [&](Form& f) { f.PerformMouseMove(0, wl_fixed_to_int(x), wl_fixed_to_int(y)); });
}

void OnPointerLeave(void*, wl_pointer*, std::uint32_t, wl_surface*) {
    Host().PointerOn = nullptr;
}

void OnPointerMotion(void*, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
    HostState& h = Host();
    if (h.Kind == Mode::Window) return;
    ToForm(h.PointerOn, [&](Form& f) { f.PerformMouseMove(0, wl_fixed_to_int(x), wl_fixed_to_int(y)); });
}

MouseButton ButtonOf(std::uint32_t code) {
    switch (code) {
        case 0x111:  // BTN_RIGHT
            return MouseButton::Right;
        case 0x112:  // BTN_MIDDLE
            return MouseButton::Middle;
        default:
            return MouseButton::Left;
    }
}

void OnPointerButton(void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button, std::uint32_t state) {
    HostState& h = Host();
    if (h.Kind == Mode::Window || state != WL_POINTER_BUTTON_STATE_PRESSED) return;
    Output* o = h.PointerOn != nullptr ? h.PointerOn : AnyOutputWithForm();
    ToForm(o, [&](Form& f) { f.PerformMouseDown(ButtonOf(button), 0, 0, 0); });
}

// A wheel turned is a button pressed, as the X server reports it.
void OnPointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {
    HostState& h = Host();
    if (h.Kind == Mode::Window) return;
    Output* o = h.PointerOn != nullptr ? h.PointerOn : AnyOutputWithForm();
    ToForm(o, [&](Form& f) { f.PerformMouseDown(MouseButton::Middle, 0, 0, 0); });
}

void OnPointerFrame(void*, wl_pointer*) {}
void OnPointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
void OnPointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void OnPointerAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
void OnPointerAxisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}

const wl_pointer_listener kPointerListener = {&OnPointerEnter,      &OnPointerLeave,   &OnPointerMotion,
                                              &OnPointerButton,     &OnPointerAxis,    &OnPointerFrame,
                                              &OnPointerAxisSource, &OnPointerAxisStop, &OnPointerAxisDiscrete,
                                              &OnPointerAxisValue120};

void DropKeymap() {
    HostState& h = Host();
    if (h.KeyState != nullptr) xkb_state_unref(h.KeyState);
    if (h.Keymap != nullptr) xkb_keymap_unref(h.Keymap);
    h.KeyState = nullptr;
    h.Keymap = nullptr;
}

void OnKeymap(void*, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
    HostState& h = Host();
    // Only the window tells keys apart; compiling a keymap costs the saver milliseconds and
    // a megabyte for nothing.
    if (h.Kind == Mode::Window && format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && h.Xkb != nullptr && size > 0) {
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            DropKeymap();
            h.Keymap = xkb_keymap_new_from_string(h.Xkb, static_cast<const char*>(text), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                  XKB_KEYMAP_COMPILE_NO_FLAGS);
            munmap(text, size);
            if (h.Keymap != nullptr) h.KeyState = xkb_state_new(h.Keymap);
        }
    }
    ::close(fd);
}

// The keys already held as the cover takes the focus (the array) are no input: only a new
// press ends the saver, and their releases never do.
void OnKeyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*) {
    Host().KeyboardOn = OutputOfSurface(surface);
}

void OnKeyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {
    Host().KeyboardOn = nullptr;
}

void OnKey(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
    HostState& h = Host();
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
    Output* o = h.KeyboardOn != nullptr ? h.KeyboardOn : AnyOutputWithForm();
    if (h.Kind != Mode::Window) {
        ToForm(o, [&](Form& f) { f.PerformKeyDown(kVkAnyKey, 0); });
        return;
    }
    if (h.KeyState == nullptr) return;
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(h.KeyState, key + kEvdevOffset);
    if (sym == XKB_KEY_Escape) ToForm(o, [&](Form& f) { f.PerformKeyDown(kVkEscape, 0); });
    if (sym == XKB_KEY_q || sym == XKB_KEY_Q) ToForm(o, [&](Form& f) { f.PerformKeyDown(kVkQ, 0); });
}

void OnModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                 std::uint32_t locked, std::uint32_t group) {
    HostState& h = Host();
    if (h.KeyState != nullptr) xkb_state_update_mask(h.KeyState, depressed, latched, locked, 0, 0, group);
}

void OnRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

const wl_keyboard_listener kKeyboardListener = {&OnKeymap, &OnKeyboardEnter, &OnKeyboardLeave,
                                                &OnKey,    &OnModifiers,     &OnRepeatInfo};

void OnTouchDown(void*, wl_touch*, std::uint32_t, std::uint32_t, wl_surface* surface, std::int32_t, wl_fixed_t,
                 wl_fixed_t) {
    HostState& h = Host();
    if (h.Kind == Mode::Window) return;
    Output* o = OutputOfSurface(surface);
    ToForm(o != nullptr ? o : AnyOutputWithForm(), [&](Form& f) { f.PerformMouseDown(MouseButton::Left, 0, 0, 0); });
}

void OnTouchUp(void*, wl_touch*, std::uint32_t, std::uint32_t, std::int32_t) {}
void OnTouchMotion(void*, wl_touch*, std::uint32_t, std::int32_t, wl_fixed_t, wl_fixed_t) {}
void OnTouchFrame(void*, wl_touch*) {}
void OnTouchCancel(void*, wl_touch*) {}
void OnTouchShape(void*, wl_touch*, std::int32_t, wl_fixed_t, wl_fixed_t) {}
void OnTouchOrientation(void*, wl_touch*, std::int32_t, wl_fixed_t) {}

const wl_touch_listener kTouchListener = {&OnTouchDown,   &OnTouchUp,    &OnTouchMotion,     &OnTouchFrame,
                                          &OnTouchCancel, &OnTouchShape, &OnTouchOrientation};

void ReleaseInput() {
    HostState& h = Host();
    if (h.Touch != nullptr) wl_touch_release(h.Touch);
    if (h.Keyboard != nullptr) wl_keyboard_release(h.Keyboard);
    if (h.Pointer != nullptr) wl_pointer_release(h.Pointer);
    h.Touch = nullptr;
    h.Keyboard = nullptr;
    h.Pointer = nullptr;
    h.PointerOn = nullptr;
    h.KeyboardOn = nullptr;
}

void OnSeatCapabilities(void*, wl_seat* seat, std::uint32_t caps) {
    HostState& h = Host();
    const bool pointer = (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
    const bool keyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    const bool touch = (caps & WL_SEAT_CAPABILITY_TOUCH) != 0;
    if (pointer && h.Pointer == nullptr) {
        h.Pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(h.Pointer, &kPointerListener, nullptr);
    } else if (!pointer && h.Pointer != nullptr) {
        wl_pointer_release(h.Pointer);
        h.Pointer = nullptr;
        h.PointerOn = nullptr;
    }
    if (keyboard && h.Keyboard == nullptr) {
        h.Keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(h.Keyboard, &kKeyboardListener, nullptr);
    } else if (!keyboard && h.Keyboard != nullptr) {
        wl_keyboard_release(h.Keyboard);
        h.Keyboard = nullptr;
        h.KeyboardOn = nullptr;
    }
    if (touch && h.Touch == nullptr) {
        h.Touch = wl_seat_get_touch(seat);
        wl_touch_add_listener(h.Touch, &kTouchListener, nullptr);
    } else if (!touch && h.Touch != nullptr) {
        wl_touch_release(h.Touch);
        h.Touch = nullptr;
    }
}

void OnSeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener kSeatListener = {&OnSeatCapabilities, &OnSeatName};

void OnPing(void*, xdg_wm_base* base, std::uint32_t serial) {
    xdg_wm_base_pong(base, serial);
}

const xdg_wm_base_listener kWmBaseListener = {&OnPing};

// ---- idleness ----

void OnIdled(void*, ext_idle_notification_v1*) {
    Host().IdledDue = true;
}

// The user is back: only what ends the saver ends the cover, and each round asks afresh.
void OnResumed(void*, ext_idle_notification_v1*) {}

const ext_idle_notification_v1_listener kIdleListener = {&OnIdled, &OnResumed};

void DropIdleNotification() {
    HostState& h = Host();
    if (h.IdleNotification != nullptr) ext_idle_notification_v1_destroy(h.IdleNotification);
    h.IdleNotification = nullptr;
    h.IdledDue = false;
}

// ---- the registry ----

template <class T>
T* Bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface, std::uint32_t offered,
        std::uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

void OnGlobal(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    HostState& h = Host();
    Connection& c = h.Conn;
    const std::string_view i = interface;
    if (i == wl_compositor_interface.name && c.Compositor == nullptr) {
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
        xdg_wm_base_add_listener(h.WmBase, &kWmBaseListener, nullptr);
    } else if (i == wl_seat_interface.name && h.Seat == nullptr) {
        if (version < kSeatVersion) return;
        h.Seat = Bind<wl_seat>(registry, name, &wl_seat_interface, version, kSeatVersion);
        h.SeatName = name;
        wl_seat_add_listener(h.Seat, &kSeatListener, nullptr);
    } else if (i == ext_idle_notifier_v1_interface.name && h.IdleNotifier == nullptr) {
        // Only the idle mode asks; binding costs nothing until then.
        h.IdleNotifier =
            Bind<ext_idle_notifier_v1>(registry, name, &ext_idle_notifier_v1_interface, version, 1);
    } else if (i == wp_fractional_scale_manager_v1_interface.name && h.FractionalScales == nullptr) {
        h.FractionalScales = Bind<wp_fractional_scale_manager_v1>(
            registry, name, &wp_fractional_scale_manager_v1_interface, version, 1);
    } else if (i == zxdg_output_manager_v1_interface.name && h.XdgOutputs == nullptr) {
        // Version 2: the logical size as the compositor has it, not one derived by the client.
        if (version < 2) return;
        h.XdgOutputs = Bind<zxdg_output_manager_v1>(registry, name, &zxdg_output_manager_v1_interface, version, 3);
        for (auto& o : h.Outputs) WatchLogicalSize(*o);
    } else if (i == wl_output_interface.name) {
        if (version < 2) return;
        auto o = std::make_unique<Output>();
        o->Id = name;
        o->Proxy = Bind<wl_output>(registry, name, &wl_output_interface, version, kOutputVersion);
        wl_output_add_listener(o->Proxy, &kOutputListener, o.get());
        WatchLogicalSize(*o);
        h.Outputs.push_back(std::move(o));
    }
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t name) {
    HostState& h = Host();
    for (auto& o : h.Outputs) {
        if (o->Id == name) o->Removed = true;
    }
    if (name == h.SeatName && h.Seat != nullptr) {
        ReleaseInput();
        wl_seat_release(h.Seat);
        h.Seat = nullptr;
        h.SeatName = 0;
    }
}

const wl_registry_listener kRegistryListener = {&OnGlobal, &OnGlobalRemove};

// ---- the black pixel ----

void MakeBlackBuffer() {
    HostState& h = Host();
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

// ---- the loop ----

void Wake() {
    const int fd = Host().WakeFd;
    if (fd < 0) return;
    const std::uint64_t one = 1;
    // A full counter already wakes the loop.
    while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void DrainWake() {
    std::uint64_t count = 0;
    while (::read(Host().WakeFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

void Dispatch() {
    HostState& h = Host();
    if (h.Gone) return;
    if (wl_display_dispatch_pending(h.Conn.Display) < 0) MarkGone();
}

void OnFrameDone(void* data, wl_callback* callback, std::uint32_t) {
    auto& o = *static_cast<Output*>(data);
    wl_callback_destroy(callback);
    if (o.Frame == callback) o.Frame = nullptr;
}

const wl_callback_listener kFrameListener = {&OnFrameDone};

// Tells the output's saver whether anyone sees it, as the display's power does on Windows: its
// engine waits, without waking, while no one does, and goes on from where it stood.
void TellSeen(Output& o, bool seen) {
    o.Unseen = !seen;
    if (o.Saver != nullptr) o.Saver->Perform(msg::kPowerBroadcast, msg::kPbtPowerSettingChange, seen ? 1 : 0);
}

void Flush() {
    HostState& h = Host();
    if (h.Gone) return;
    for (auto& o : h.Outputs) {
        if (!o->CommitDue || o->Surface == nullptr) {
            o->CommitDue = false;
            continue;
        }
        if (o->Frame != nullptr) {
            // The compositor has not asked for the last step's frame yet: this one waits for it.
            if (!o->Unseen) TellSeen(*o, false);
            continue;
        }
        o->Frame = wl_surface_frame(o->Surface);
        wl_callback_add_listener(o->Frame, &kFrameListener, o.get());
        wl_surface_commit(o->Surface);
        o->Commits = checked::Add(o->Commits, std::uint64_t{1});
        o->CommitDue = false;
    }
    // EAGAIN: the socket is full; the rest goes with the next round.
    if (wl_display_flush(h.Conn.Display) < 0 && errno != EAGAIN) MarkGone();
}

void DestroyOutput(HostState& h, std::vector<std::unique_ptr<Output>>::iterator it) {
    Output& o = **it;
    ForgetInputOn(&o);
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
void NoticeNothingShown() {
    HostState& h = Host();
    if (h.Kind == Mode::Window || !h.Covering) return;
    bool remain = false;
    for (const auto& o : h.Outputs) {
        if (o->Removed) continue;
        // A surface, or one to come with the output's first description.
        if (o->Surface != nullptr || !o->ShutOut) return;
        remain = true;
    }
    if (!remain) return;
    if (h.Kind == Mode::Idle) {
        h.CoverEndedDue = true;
    } else {
        Application::Instance().Terminate();
    }
}

// What the events changed, outside their handlers: savers for surfaces that got a size or a
// scale, none for outputs that went away, surfaces for outputs that are described.
void ApplyOutputChanges() {
    HostState& h = Host();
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
            ForgetInputOn(&o);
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
    if (std::exchange(h.CloseCheckDue, false)) NoticeNothingShown();
}

// Idled first: one that came with the input ending the cover is stale, and is dropped with its
// notification when the program asks afresh.
void ApplyIdleChanges() {
    HostState& h = Host();
    if (std::exchange(h.IdledDue, false) && h.On.Idled) h.On.Idled();
    if (std::exchange(h.CoverEndedDue, false) && h.On.CoverEnded) h.On.CoverEnded();
}

void ApplyChanges() {
    if (Host().Gone) return;
    ApplyOutputChanges();
    ApplyIdleChanges();
}

LoopWait ServeExtra() {
    HostState& h = Host();
    return h.Extra ? h.Extra() : LoopWait{};
}

}  // namespace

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
    h.Gone = false;
    h.Covering = mode != Mode::Idle;
    h.IdledDue = false;
    h.CoverEndedDue = false;
    h.Conn.Display = wl_display_connect(nullptr);
    if (h.Conn.Display == nullptr) {
        const char* name = std::getenv("WAYLAND_DISPLAY");
        throw Exception("Cannot connect to the Wayland compositor " + std::string(name != nullptr ? name : "wayland-0"));
    }
    try {
        h.Registry = wl_display_get_registry(h.Conn.Display);
        wl_registry_add_listener(h.Registry, &kRegistryListener, nullptr);
        // The globals, then what they describe (outputs' scales, the seat's devices).
        if (wl_display_roundtrip(h.Conn.Display) < 0 || wl_display_roundtrip(h.Conn.Display) < 0)
            throw Exception("The compositor went away");
        const Connection& c = h.Conn;
        if (c.Compositor == nullptr || c.Subcompositor == nullptr || c.Shm == nullptr)
            throw Exception("The compositor lacks wl_compositor 4, wl_subcompositor or wl_shm");
        if (c.Viewporter == nullptr) throw Exception("The compositor lacks wp_viewporter");
        if (h.WmBase == nullptr && (mode == Mode::Window || h.LayerShell == nullptr))
            throw Exception("The compositor offers neither the layer shell nor xdg_wm_base");
        h.Xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        h.Empty = wl_compositor_create_region(h.Conn.Compositor);
        MakeBlackBuffer();
        h.WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (h.WakeFd < 0) throw Exception("Cannot create the wake-up event");
        SetSynchronizeWakeup(&Wake);
        if (mode == Mode::Window) {
            auto window = std::make_unique<Output>();
            window->Id = kWindowId;
            window->Done = true;
            MakeSurface(*window);
            h.Outputs.push_back(std::move(window));
        }
        Flush();
    } catch (...) {
        Disconnect();
        throw;
    }
}

void Disconnect() {
    HostState& h = Host();
    SetSynchronizeWakeup(nullptr);
    if (h.WakeFd >= 0) ::close(h.WakeFd);
    h.WakeFd = -1;
    h.Extra = nullptr;
    if (h.Conn.Display == nullptr) return;
    while (!h.Outputs.empty()) DestroyOutput(h, h.Outputs.end() - 1);
    if (h.CloseSync != nullptr) wl_callback_destroy(h.CloseSync);
    h.CloseSync = nullptr;
    h.CloseCheckDue = false;
    DropIdleNotification();
    if (h.IdleNotifier != nullptr) ext_idle_notifier_v1_destroy(h.IdleNotifier);
    h.IdleNotifier = nullptr;
    ReleaseInput();
    DropKeymap();
    if (h.Xkb != nullptr) xkb_context_unref(h.Xkb);
    h.Xkb = nullptr;
    if (h.Seat != nullptr) wl_seat_release(h.Seat);
    h.Seat = nullptr;
    if (h.Black != nullptr) wl_buffer_destroy(h.Black);
    if (h.BlackPool != nullptr) wl_shm_pool_destroy(h.BlackPool);
    if (h.Empty != nullptr) wl_region_destroy(h.Empty);
    h.Black = nullptr;
    h.BlackPool = nullptr;
    h.Empty = nullptr;
    if (h.FractionalScales != nullptr) wp_fractional_scale_manager_v1_destroy(h.FractionalScales);
    if (h.XdgOutputs != nullptr) zxdg_output_manager_v1_destroy(h.XdgOutputs);
    h.FractionalScales = nullptr;
    h.XdgOutputs = nullptr;
    if (h.WmBase != nullptr) xdg_wm_base_destroy(h.WmBase);
    // The shell's destroy request came with version 3; before, the proxy only goes.
    if (h.LayerShell != nullptr) {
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
    if (h.Registry != nullptr) wl_registry_destroy(h.Registry);
    h.Registry = nullptr;
    Flush();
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
        ForgetInputOn(o.get());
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
    return h.IdleNotifier != nullptr && h.Seat != nullptr;
}

void WatchIdle(std::uint32_t timeoutMs) {
    HostState& h = Host();
    if (!OffersIdleNotifier()) throw Exception("The compositor lacks ext_idle_notifier_v1");
    DropIdleNotification();
    h.IdleNotification = ext_idle_notifier_v1_get_idle_notification(h.IdleNotifier, timeoutMs, h.Seat);
    ext_idle_notification_v1_add_listener(h.IdleNotification, &kIdleListener, nullptr);
}

void SetLoopSource(LoopSource source) {
    Host().Extra = std::move(source);
}

void SaverClosed() {
    HostState& h = Host();
    if (h.Kind == Mode::Idle) {
        h.CoverEndedDue = true;
        return;
    }
    Application::Instance().Terminate();
}

bool CompositorGone() {
    return Host().Gone;
}

bool OffersInput() {
    const HostState& h = Host();
    return h.Keyboard != nullptr || h.Pointer != nullptr || h.Touch != nullptr;
}

void Pump(int timeoutMs) {
    HostState& h = Host();
    wl_display* d = h.Conn.Display;
    if (d == nullptr) throw Exception("Not connected");
    bool busy = CheckSynchronize();
    Dispatch();
    ApplyChanges();
    if (!busy && !Application::Instance().Terminated() && !h.Gone) {
        const LoopWait extra = ServeExtra();
        // Another thread never reads the display: prepare_read fails only with events queued.
        while (wl_display_prepare_read(d) != 0) {
            if (wl_display_dispatch_pending(d) < 0) {
                MarkGone();
                return;
            }
        }
        Flush();
        // poll passes over a negative descriptor: without another source only the first two count.
        std::array<pollfd, 3> fds{pollfd{wl_display_get_fd(d), POLLIN, 0}, pollfd{h.WakeFd, POLLIN, 0},
                                  pollfd{extra.Fd, extra.PollEvents, 0}};
        const int wait = timeoutMs < 0         ? extra.TimeoutMs
                         : extra.TimeoutMs < 0 ? timeoutMs
                                               : std::min(timeoutMs, extra.TimeoutMs);
        const int ready = ::poll(fds.data(), fds.size(), wait);
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            if (wl_display_read_events(d) < 0) MarkGone();
            // A hang-up reads as nothing more to read, not as an error: the compositor is gone.
            if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) MarkGone();
        } else {
            wl_display_cancel_read(d);
        }
        if ((fds[1].revents & POLLIN) != 0) DrainWake();
        (void)ServeExtra();
        CheckSynchronize();
        Dispatch();
        ApplyChanges();
    }
    Flush();
}

void WakeLoop() {
    Wake();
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
