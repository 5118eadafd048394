// The seat: its pointer, keyboard and touch screen, whose input goes to the form drawing on
// the surface it names (any form, for input that names none) and ends the saver; in
// Mode::Window only q and Esc do, which needs the keymap.
#include <sys/mman.h>
#include <unistd.h>

#include <xkbcommon/xkbcommon.h>

#include <algorithm>

#include "platform/Form.h"
#include "platform/wayland/WaylandHostState.h"

namespace plat::wl {
namespace {

// Turns the events of one seat into calls on a Form. BindSeat leads to OnSeatCapabilities, which
// creates and releases the devices, and their listeners all get the same SeatState as data. Enter
// and leave events keep PointerOn and KeyboardOn, from which later events, naming no surface, find
// their output; ToForm then makes the call. In Mode::Window the pointer and touch reach no form,
// and keys go through the xkb state built by OnKeymap, which needs MakeKeymapContext to have run
// before the keymap arrives.
constexpr std::uint16_t kVkEscape = 0x1B;
constexpr std::uint16_t kVkQ = 0x51;
constexpr std::uint16_t kVkAnyKey = 0x20;
constexpr std::uint32_t kSeatVersion = 5;  // release of pointer, keyboard and touch
constexpr std::uint32_t kEvdevOffset = 8;  // xkb key codes are evdev codes plus 8

// Input on an output's surface goes to the form drawing there, if any.
template <class F>
void ToForm(Output* o, F&& f) {
    // Input for an output without a form is dropped here, so callers may pass null.
    if (o != nullptr && o->Saver != nullptr) f(*o->Saver);
}

// Any form at all: input that names no surface (a touch, a key before focus) ends it too.
Output* AnyOutputWithForm(const SeatState& s) {
    // The first in list order wins; with no form anywhere the result is null, which ToForm
    // ignores.
    for (auto& o : s.Host->Outputs) {
        if (o->Saver != nullptr) return o.get();
    }
    return nullptr;
}

SeatState& SeatOf(void* data) {
    return *static_cast<SeatState*>(data);
}

// ---- the pointer ----

void OnPointerEnter(void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
                    wl_fixed_t y) {
    SeatState& s = SeatOf(data);
    HostState& h = *s.Host;
    // Kept up to date in Mode::Window too, though the other pointer handlers return early there.
    s.PointerOn = OutputOfSurface(h, surface);
    if (h.Kind == Mode::Window) return;
    // The cursor is undefined after each enter, so it is hidden anew every time, with the serial
    // of this very event.
    wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);  // hidden
    if (s.PointerOn != nullptr && s.PointerOn->Saver != nullptr && h.On.PointerPlaced) h.On.PointerPlaced();
    // Positions are local to the surface, in 1/256 units, and the fraction is cut off: a raw 640
    // is 2.5 and arrives as 2.
    ToForm(s.PointerOn, [&](Form& f) { f.PerformMouseMove(0, wl_fixed_to_int(x), wl_fixed_to_int(y)); });
}

void OnPointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*) {
    // Clicks that still come go to whichever output has a form.
    SeatOf(data).PointerOn = nullptr;
}

void OnPointerMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
    SeatState& s = SeatOf(data);
    if (s.Host->Kind == Mode::Window) return;
    // Without a known output a motion is dropped; unlike a click, it does not fall back to another
    // form.
    ToForm(s.PointerOn, [&](Form& f) { f.PerformMouseMove(0, wl_fixed_to_int(x), wl_fixed_to_int(y)); });
}

MouseButton ButtonOf(std::uint32_t code) {
    switch (code) {
        case 0x111:  // BTN_RIGHT
            return MouseButton::Right;
        case 0x112:  // BTN_MIDDLE
            return MouseButton::Middle;
        default:
            // Covers the left button, 0x110, and any further ones, so a side button counts as a
            // left click.
            return MouseButton::Left;
    }
}

void OnPointerButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                     std::uint32_t state) {
    SeatState& s = SeatOf(data);
    // Releases are dropped, so a click makes one call.
    if (s.Host->Kind == Mode::Window || state != WL_POINTER_BUTTON_STATE_PRESSED) return;
    Output* o = s.PointerOn != nullptr ? s.PointerOn : AnyOutputWithForm(s);
    ToForm(o, [&](Form& f) { f.PerformMouseDown(ButtonOf(button), 0, 0, 0); });
}

// A wheel turned is a button pressed, as the X server reports it.
void OnPointerAxis(void* data, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {
    // Axis and distance are ignored: either direction counts, and a scroll along both axes, sent
    // as two events, makes two calls.
    SeatState& s = SeatOf(data);
    if (s.Host->Kind == Mode::Window) return;
    Output* o = s.PointerOn != nullptr ? s.PointerOn : AnyOutputWithForm(s);
    ToForm(o, [&](Form& f) { f.PerformMouseDown(MouseButton::Middle, 0, 0, 0); });
}

// The empty handlers are needed, as libwayland aborts when an event arrives whose listener entry
// is null.
void OnPointerFrame(void*, wl_pointer*) {}
void OnPointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
void OnPointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void OnPointerAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
void OnPointerAxisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}

// The entries must stand in the protocol's event order. A pointer has its seat's version, 5 here,
// so the value120 event, added later, does not arrive.
const wl_pointer_listener kPointerListener = {&OnPointerEnter,      &OnPointerLeave,   &OnPointerMotion,
                                              &OnPointerButton,     &OnPointerAxis,    &OnPointerFrame,
                                              &OnPointerAxisSource, &OnPointerAxisStop, &OnPointerAxisDiscrete,
                                              &OnPointerAxisValue120};

// ---- the keyboard ----

void DropKeymap(SeatState& s) {
    // Both end up null, which OnKey and OnModifiers take as having no keymap.
    if (s.KeyState != nullptr) xkb_state_unref(s.KeyState);
    if (s.Keymap != nullptr) xkb_keymap_unref(s.Keymap);
    s.KeyState = nullptr;
    s.Keymap = nullptr;
}

void OnKeymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
    SeatState& s = SeatOf(data);
    // Only the window tells keys apart; compiling a keymap costs the saver milliseconds and
    // a megabyte for nothing.
    if (s.Host->Kind == Mode::Window && format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && s.Xkb != nullptr &&
        size > 0) {
        // A private mapping also works when the compositor hands out a read-only file shared among
        // its clients.
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            // The old keymap goes once the new text is mapped; a failed mapping keeps it. If
            // compiling then fails, both pointers stay null and OnKey ignores keys.
            DropKeymap(s);
            s.Keymap = xkb_keymap_new_from_string(s.Xkb, static_cast<const char*>(text), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                  XKB_KEYMAP_COMPILE_NO_FLAGS);
            munmap(text, size);
            if (s.Keymap != nullptr) s.KeyState = xkb_state_new(s.Keymap);
        }
    }
    ::close(fd);
}

// The keys already held as the cover takes the focus (the array) are no input: only a new
// press ends the saver, and their releases never do.
void OnKeyboardEnter(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*) {
    SeatState& s = SeatOf(data);
    s.KeyboardOn = OutputOfSurface(*s.Host, surface);
}

void OnKeyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface*) {
    SeatOf(data).KeyboardOn = nullptr;
}

void OnKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
    SeatState& s = SeatOf(data);
    // Wayland leaves key repeat to the client and OnRepeatInfo does nothing, so a key held down
    // makes one call.
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
    Output* o = s.KeyboardOn != nullptr ? s.KeyboardOn : AnyOutputWithForm(s);
    if (s.Host->Kind != Mode::Window) {
        // Which key it was does not matter here: every press, even of Shift, is passed on as the
        // same code.
        ToForm(o, [&](Form& f) { f.PerformKeyDown(kVkAnyKey, 0); });
        return;
    }
    if (s.KeyState == nullptr) return;
    // The symbol follows the user's layout, not the key's place: evdev code 16 becomes 24, which
    // is q on a US layout but a on a French one.
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(s.KeyState, key + kEvdevOffset);
    if (sym == XKB_KEY_Escape) ToForm(o, [&](Form& f) { f.PerformKeyDown(kVkEscape, 0); });
    // Q is what Shift or Caps Lock yields, through the masks set by OnModifiers.
    if (sym == XKB_KEY_q || sym == XKB_KEY_Q) ToForm(o, [&](Form& f) { f.PerformKeyDown(kVkQ, 0); });
}

void OnModifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                 std::uint32_t locked, std::uint32_t group) {
    SeatState& s = SeatOf(data);
    // The compositor tracks the modifiers and sends finished masks, so OnKey feeds no presses into
    // the state. The protocol has a single layout number, passed as the locked one; the depressed
    // and latched layouts are 0.
    if (s.KeyState != nullptr) xkb_state_update_mask(s.KeyState, depressed, latched, locked, 0, 0, group);
}

void OnRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

const wl_keyboard_listener kKeyboardListener = {&OnKeymap, &OnKeyboardEnter, &OnKeyboardLeave,
                                                &OnKey,    &OnModifiers,     &OnRepeatInfo};

// ---- the touch screen ----

void OnTouchDown(void* data, wl_touch*, std::uint32_t, std::uint32_t, wl_surface* surface, std::int32_t,
                 wl_fixed_t, wl_fixed_t) {
    SeatState& s = SeatOf(data);
    if (s.Host->Kind == Mode::Window) return;
    // A touch names its own surface, so no focus is kept for it.
    Output* o = OutputOfSurface(*s.Host, surface);
    ToForm(o != nullptr ? o : AnyOutputWithForm(s),
           [&](Form& f) { f.PerformMouseDown(MouseButton::Left, 0, 0, 0); });
}

void OnTouchUp(void*, wl_touch*, std::uint32_t, std::uint32_t, std::int32_t) {}
void OnTouchMotion(void*, wl_touch*, std::uint32_t, std::int32_t, wl_fixed_t, wl_fixed_t) {}
void OnTouchFrame(void*, wl_touch*) {}
void OnTouchCancel(void*, wl_touch*) {}
void OnTouchShape(void*, wl_touch*, std::int32_t, wl_fixed_t, wl_fixed_t) {}
void OnTouchOrientation(void*, wl_touch*, std::int32_t, wl_fixed_t) {}

const wl_touch_listener kTouchListener = {&OnTouchDown,   &OnTouchUp,    &OnTouchMotion,     &OnTouchFrame,
                                          &OnTouchCancel, &OnTouchShape, &OnTouchOrientation};

// ---- the seat ----

void ReleaseInput(SeatState& s) {
    // The focus pointers are cleared with the devices, as no leave event will come to do it.
    if (s.Touch != nullptr) wl_touch_release(s.Touch);
    if (s.Keyboard != nullptr) wl_keyboard_release(s.Keyboard);
    if (s.Pointer != nullptr) wl_pointer_release(s.Pointer);
    s.Touch = nullptr;
    s.Keyboard = nullptr;
    s.Pointer = nullptr;
    s.PointerOn = nullptr;
    s.KeyboardOn = nullptr;
}

// The event carries the whole set, not a change, so each bit is compared with the device held: 3
// (pointer and keyboard) followed by 1 releases the keyboard and leaves the pointer alone.
void OnSeatCapabilities(void* data, wl_seat* seat, std::uint32_t caps) {
    SeatState& s = SeatOf(data);
    const bool pointer = (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
    const bool keyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    const bool touch = (caps & WL_SEAT_CAPABILITY_TOUCH) != 0;
    if (pointer && s.Pointer == nullptr) {
        s.Pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(s.Pointer, &kPointerListener, &s);
    } else if (!pointer && s.Pointer != nullptr) {
        wl_pointer_release(s.Pointer);
        s.Pointer = nullptr;
        // No leave event follows a released pointer, so its output is forgotten here.
        s.PointerOn = nullptr;
    }
    if (keyboard && s.Keyboard == nullptr) {
        s.Keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(s.Keyboard, &kKeyboardListener, &s);
    } else if (!keyboard && s.Keyboard != nullptr) {
        wl_keyboard_release(s.Keyboard);
        s.Keyboard = nullptr;
        s.KeyboardOn = nullptr;
    }
    if (touch && s.Touch == nullptr) {
        s.Touch = wl_seat_get_touch(seat);
        wl_touch_add_listener(s.Touch, &kTouchListener, &s);
    } else if (!touch && s.Touch != nullptr) {
        wl_touch_release(s.Touch);
        s.Touch = nullptr;
    }
}

void OnSeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener kSeatListener = {&OnSeatCapabilities, &OnSeatName};

}  // namespace

void BindSeat(HostState& h, wl_registry* registry, std::uint32_t name, std::uint32_t version) {
    // Leaves Seat null, so a newer seat offered later can still be bound.
    if (version < kSeatVersion) return;
    SeatState& s = h.Input;
    // Set before any event can be dispatched, as the handlers reach the outputs and the mode
    // through Host.
    s.Host = &h;
    s.Seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, kSeatVersion)));
    // A removal event carries nothing but this number, which OnGlobalRemove compares.
    s.Name = name;
    wl_seat_add_listener(s.Seat, &kSeatListener, &s);
}

// The devices go before the seat they came from. The keymap and its context stay, until
// DropKeymapContext.
void ReleaseSeat(SeatState& s) {
    ReleaseInput(s);
    if (s.Seat != nullptr) wl_seat_release(s.Seat);
    s.Seat = nullptr;
    s.Name = 0;
}

// To be called before an output is destroyed; otherwise the next event would follow a dangling
// pointer. Later clicks and keys fall back to any output with a form.
void ForgetInputOn(SeatState& s, const Output* o) {
    if (s.PointerOn == o) s.PointerOn = nullptr;
    if (s.KeyboardOn == o) s.KeyboardOn = nullptr;
}

void MakeKeymapContext(SeatState& s) {
    // If this fails Xkb is null, OnKeymap compiles nothing and no key is recognised in
    // Mode::Window.
    s.Xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
}

void DropKeymapContext(SeatState& s) {
    DropKeymap(s);
    if (s.Xkb != nullptr) xkb_context_unref(s.Xkb);
    s.Xkb = nullptr;
}

// False until the first capabilities event has been dispatched, so asking right after BindSeat
// tells nothing yet.
bool OffersInput(const SeatState& s) {
    return s.Keyboard != nullptr || s.Pointer != nullptr || s.Touch != nullptr;
}

}  // namespace plat::wl
