// The tests' output settings on KWin, whose virtual backend takes one scale for all outputs
// from its command line (and KWin 6 not even that: it sizes the outputs' pixels by it, while
// their scale comes from its output configuration) and cannot plug outputs in or out: KDE's
// output management (kde_output_management_v2), as the desktop's display settings use it.
//   output-config NAME scale FACTOR | NAME enable | NAME disable
// A disabled output's wl_output goes, as when it is unplugged; enabled, it comes back.
// Prints "applied" and exits 0 once KWin has applied the change, else says why and exits 1.
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-management-v2-client-protocol.h"

namespace {

// Version 2 names the devices; nothing later is needed.
constexpr std::uint32_t kDeviceVersion = 2;
constexpr std::uint32_t kManagementVersion = 1;

struct Device {
    kde_output_device_v2* proxy = nullptr;
    std::string name;
};

struct State {
    std::vector<std::unique_ptr<Device>> devices;
    kde_output_management_v2* management = nullptr;
    int result = 0;  // 1 applied, -1 failed
};

void OnName(void* data, kde_output_device_v2*, const char* name) {
    static_cast<Device*>(data)->name = name;
}

// Every other event of the device: not needed.
void OnGeometry(void*, kde_output_device_v2*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                std::int32_t, const char*, const char*, std::int32_t) {}
void OnCurrentMode(void*, kde_output_device_v2*, kde_output_device_mode_v2*) {}
void OnMode(void*, kde_output_device_v2*, kde_output_device_mode_v2*) {}
void OnDone(void*, kde_output_device_v2*) {}
void OnScale(void*, kde_output_device_v2*, wl_fixed_t) {}
void OnEdid(void*, kde_output_device_v2*, const char*) {}
void OnEnabled(void*, kde_output_device_v2*, std::int32_t) {}
void OnUuid(void*, kde_output_device_v2*, const char*) {}
void OnString(void*, kde_output_device_v2*, const char*) {}
void OnNumber(void*, kde_output_device_v2*, std::uint32_t) {}

const kde_output_device_v2_listener kDeviceListener = {
    &OnGeometry, &OnCurrentMode, &OnMode, &OnDone, &OnScale, &OnEdid, &OnEnabled, &OnUuid,
    &OnString,   &OnString,      &OnNumber, &OnNumber, &OnNumber, &OnNumber, &OnName,
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    auto& state = *static_cast<State*>(data);
    if (std::strcmp(interface, kde_output_device_v2_interface.name) == 0 && version >= kDeviceVersion) {
        auto device = std::make_unique<Device>();
        device->proxy = static_cast<kde_output_device_v2*>(
            wl_registry_bind(registry, name, &kde_output_device_v2_interface, kDeviceVersion));
        kde_output_device_v2_add_listener(device->proxy, &kDeviceListener, device.get());
        state.devices.push_back(std::move(device));
    } else if (std::strcmp(interface, kde_output_management_v2_interface.name) == 0 &&
               state.management == nullptr) {
        state.management = static_cast<kde_output_management_v2*>(
            wl_registry_bind(registry, name, &kde_output_management_v2_interface, kManagementVersion));
    }
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {&OnGlobal, &OnGlobalRemove};

void OnApplied(void* data, kde_output_configuration_v2*) {
    static_cast<State*>(data)->result = 1;
}

void OnFailed(void* data, kde_output_configuration_v2*) {
    static_cast<State*>(data)->result = -1;
}

const kde_output_configuration_v2_listener kConfigurationListener = {&OnApplied, &OnFailed};

int Usage() {
    std::fputs("usage: output-config NAME scale FACTOR | NAME enable | NAME disable\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string target = argv[1];
    const std::string what = argv[2];
    double factor = 0;
    if (what == "scale") {
        if (argc != 4) return Usage();
        char* end = nullptr;
        factor = std::strtod(argv[3], &end);
        if (end == argv[3] || *end != '\0' || !(factor > 0)) return Usage();
    } else if ((what != "enable" && what != "disable") || argc != 3) {
        return Usage();
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fputs("output-config: no compositor\n", stderr);
        return 1;
    }
    State state;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &state);
    // The globals, then the devices' names.
    wl_display_roundtrip(display);
    wl_display_roundtrip(display);
    if (state.management == nullptr) {
        std::fputs("output-config: the compositor lacks kde_output_management_v2\n", stderr);
        return 1;
    }
    Device* device = nullptr;
    for (const auto& d : state.devices)
        if (d->name == target) device = d.get();
    if (device == nullptr) {
        std::fprintf(stderr, "output-config: no output device named %s; there are:", target.c_str());
        for (const auto& d : state.devices) std::fprintf(stderr, " %s", d->name.c_str());
        std::fputc('\n', stderr);
        return 1;
    }
    kde_output_configuration_v2* configuration = kde_output_management_v2_create_configuration(state.management);
    kde_output_configuration_v2_add_listener(configuration, &kConfigurationListener, &state);
    if (what == "scale")
        kde_output_configuration_v2_scale(configuration, device->proxy, wl_fixed_from_double(factor));
    else
        kde_output_configuration_v2_enable(configuration, device->proxy, what == "enable" ? 1 : 0);
    kde_output_configuration_v2_apply(configuration);
    while (state.result == 0)
        if (wl_display_dispatch(display) < 0) {
            std::fputs("output-config: the connection failed\n", stderr);
            return 1;
        }
    if (state.result < 0) {
        std::fprintf(stderr, "output-config: the compositor refused to %s %s\n", what.c_str(), target.c_str());
        return 1;
    }
    std::puts("applied");
    kde_output_configuration_v2_destroy(configuration);
    for (const auto& d : state.devices) kde_output_device_v2_destroy(d->proxy);
    kde_output_management_v2_destroy(state.management);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
