// The tests' input devices on a compositor without any: a virtual pointer and a virtual
// keyboard on the first seat, alive until standard input ends, so that the program under test
// has a pointer and a keyboard from its start. One command a line, answered "ok" once the
// compositor has handled it:
//   move DX DY    relative motion in logical pixels
//   click         left button pressed and released
//   key CODE      an evdev key code pressed and released
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

constexpr std::uint32_t kBtnLeft = 0x110;

// Filled by OnGlobal while main waits in its first roundtrip. A member still null after that means
// the compositor did not advertise the interface, and main then exits with 1.
struct Globals {
    wl_seat* Seat = nullptr;
    zwlr_virtual_pointer_manager_v1* Pointers = nullptr;
    zwp_virtual_keyboard_manager_v1* Keyboards = nullptr;
};

// Binds each interface at version 1, which any advertised version covers, so the version argument
// goes unused. Only the first seat is kept: on a compositor with two, the second finds Seat set
// and is passed over.
void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto& g = *static_cast<Globals*>(data);
    const std::string i = interface;
    if (i == wl_seat_interface.name && g.Seat == nullptr) {
        g.Seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (i == zwlr_virtual_pointer_manager_v1_interface.name) {
        g.Pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    } else if (i == zwp_virtual_keyboard_manager_v1_interface.name) {
        g.Keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }
}

// Nothing to do, but the listener needs the entry: libwayland aborts when an event arrives for a
// null handler.
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {&OnGlobal, &OnGlobalRemove};

// Event times in milliseconds from a counter, not a clock: the first call gives 10, the next 20,
// so a click sent first is pressed at 10 and released at 20. Pointer and keyboard share it, which
// keeps their events in one rising order.
std::uint32_t Now() {
    static std::uint32_t t = 0;
    return t += 10;
}

// The default keymap (rules from the environment, else "us"), as the compositor wants it.
bool SendKeymap(zwp_virtual_keyboard_v1* keyboard) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // A failure at any step leaves null for the next, so the checks below release just what was
    // made.
    xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    bool ok = false;
    if (text != nullptr) {
        // The terminating NUL is counted, since the compositor reads the keymap from the file as a
        // string of this size.
        const std::size_t size = std::strlen(text) + 1;
        const int fd = memfd_create("keymap", MFD_CLOEXEC);
        // A short write counts as failure; the compositor would otherwise get a truncated keymap.
        if (fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size)) {
            zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                           static_cast<std::uint32_t>(size));
            ok = true;
        }
        // Closing here is fine even though the request may still be queued: libwayland duplicates
        // the descriptor when it marshals the request.
        if (fd >= 0) close(fd);
        std::free(text);
    }
    if (keymap) xkb_keymap_unref(keymap);
    if (context) xkb_context_unref(context);
    return ok;
}

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fputs("seat-devices: no compositor\n", stderr);
        return 1;
    }
    Globals g;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &g);
    wl_display_roundtrip(display);
    if (g.Seat == nullptr || g.Pointers == nullptr || g.Keyboards == nullptr) {
        std::fputs("seat-devices: the compositor lacks a seat or the virtual input protocols\n", stderr);
        return 1;
    }
    zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.Pointers, g.Seat);
    zwp_virtual_keyboard_v1* keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g.Keyboards, g.Seat);
    // The keymap must precede any key: the protocol makes a key request without one an error.
    if (!SendKeymap(keyboard)) {
        std::fputs("seat-devices: no keymap\n", stderr);
        return 1;
    }
    // Once this returns the compositor has handled both devices' creation and the keymap, so
    // "ready" holds for a program started after it.
    wl_display_roundtrip(display);
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "move") {
            double dx = 0, dy = 0;
            in >> dx >> dy;
            // Fixed point with 8 fractional bits: 1.5 is sent as 384. A missing number stays 0, so
            // "move 5" moves only sideways.
            zwlr_virtual_pointer_v1_motion(pointer, Now(), wl_fixed_from_double(dx), wl_fixed_from_double(dy));
            // The frame closes a group of pointer events; press and release below each get their
            // own.
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (command == "click") {
            zwlr_virtual_pointer_v1_button(pointer, Now(), kBtnLeft, WL_POINTER_BUTTON_STATE_PRESSED);
            zwlr_virtual_pointer_v1_frame(pointer);
            zwlr_virtual_pointer_v1_button(pointer, Now(), kBtnLeft, WL_POINTER_BUTTON_STATE_RELEASED);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (command == "key") {
            std::uint32_t code = 0;
            in >> code;
            zwp_virtual_keyboard_v1_key(keyboard, Now(), code, WL_KEYBOARD_KEY_STATE_PRESSED);
            zwp_virtual_keyboard_v1_key(keyboard, Now(), code, WL_KEYBOARD_KEY_STATE_RELEASED);
        } else {
            // An unknown or blank line gets no "ok", so a sender must not wait for one.
            continue;
        }
        if (wl_display_roundtrip(display) < 0) return 1;
        std::cout << "ok" << std::endl;
    }
    // Reached at the end of input. Proxies go before the disconnect, which frees the connection
    // they use.
    zwp_virtual_keyboard_v1_destroy(keyboard);
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwp_virtual_keyboard_manager_v1_destroy(g.Keyboards);
    zwlr_virtual_pointer_manager_v1_destroy(g.Pointers);
    wl_seat_destroy(g.Seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
