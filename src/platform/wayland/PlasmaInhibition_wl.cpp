// One call on a private connection to the session bus, opened for it and closed after: the
// question comes once per idle time, and a connection kept between would only gather
// messages no one reads.
#include <systemd/sd-bus.h>

#include <cstdint>

#include "platform/wayland/PlasmaInhibition.h"

namespace plat {
namespace {

constexpr const char* kService = "org.kde.Solid.PowerManagement.PolicyAgent";
constexpr const char* kPath = "/org/kde/Solid/PowerManagement/PolicyAgent";
constexpr const char* kInterface = "org.kde.Solid.PowerManagement.PolicyAgent";
// The agent's RequiredPolicy "ChangeScreenSettings": what screen-saver inhibitions hold.
constexpr std::uint32_t kChangeScreenSettings = 4;
constexpr std::uint64_t kCallTimeoutUs = 3'000'000;

}  // namespace

bool PlasmaInhibition::ScreenInhibited() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return false;
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int held = 0;
    // Not started for us where no one runs it: a desktop without the agent inhibits nothing.
    const bool asked =
        sd_bus_message_new_method_call(bus, &call, kService, kPath, kInterface, "HasInhibition") >= 0 &&
        sd_bus_message_set_auto_start(call, 0) >= 0 &&
        sd_bus_message_append(call, "u", kChangeScreenSettings) >= 0 &&
        sd_bus_call(bus, call, kCallTimeoutUs, &error, &reply) >= 0;
    if (!asked || sd_bus_message_read(reply, "b", &held) < 0) held = 0;
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    sd_bus_flush_close_unref(bus);
    return held != 0;
}

}  // namespace plat
