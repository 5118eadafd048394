// The tests' input on KWin, which has no virtual pointer or keyboard protocol for ordinary
// clients but its own fake input (org_kde_kwin_fake_input, open to all with its permission
// checks off). One command a line, answered "ok" once the compositor has handled it:
//   press CODE | release CODE | key CODE   an evdev key code pressed, released, or both
//   move DX DY                             relative motion in logical pixels
//   click                                  left button pressed and released
#include <wayland-client.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "fake-input-client-protocol.h"

namespace {

constexpr std::uint32_t kBtnLeft = 0x110;
constexpr std::uint32_t kKeyboardSince = 4;

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    auto& fake = *static_cast<org_kde_kwin_fake_input**>(data);
    if (std::string(interface) == org_kde_kwin_fake_input_interface.name && fake == nullptr &&
        version >= kKeyboardSince) {
        fake = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, kKeyboardSince));
    }
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {&OnGlobal, &OnGlobalRemove};

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fputs("fake-input: no compositor\n", stderr);
        return 1;
    }
    org_kde_kwin_fake_input* fake = nullptr;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &fake);
    wl_display_roundtrip(display);
    if (fake == nullptr) {
        std::fputs("fake-input: the compositor lacks org_kde_kwin_fake_input 4\n", stderr);
        return 1;
    }
    // Requests before this one are dropped.
    org_kde_kwin_fake_input_authenticate(fake, "mareto tests", "input for the saver under test");
    wl_display_roundtrip(display);
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        std::uint32_t code = 0;
        if (command == "press" || command == "release" || command == "key") {
            in >> code;
            if (command != "release")
                org_kde_kwin_fake_input_keyboard_key(fake, code, WL_KEYBOARD_KEY_STATE_PRESSED);
            if (command != "press")
                org_kde_kwin_fake_input_keyboard_key(fake, code, WL_KEYBOARD_KEY_STATE_RELEASED);
        } else if (command == "move") {
            double dx = 0, dy = 0;
            in >> dx >> dy;
            org_kde_kwin_fake_input_pointer_motion(fake, wl_fixed_from_double(dx), wl_fixed_from_double(dy));
        } else if (command == "click") {
            org_kde_kwin_fake_input_button(fake, kBtnLeft, WL_POINTER_BUTTON_STATE_PRESSED);
            org_kde_kwin_fake_input_button(fake, kBtnLeft, WL_POINTER_BUTTON_STATE_RELEASED);
        } else {
            continue;
        }
        if (wl_display_roundtrip(display) < 0) return 1;
        std::cout << "ok" << std::endl;
    }
    org_kde_kwin_fake_input_destroy(fake);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
