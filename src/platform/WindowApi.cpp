/*
 * Answers each metric from the caller's width and height alone, with no state and no system call.
 */
#include "platform/WindowApi.h"

namespace plat {

std::int32_t OneScreenMetric(SystemMetric m, std::int32_t width, std::int32_t height) noexcept {
    switch (m) {
        case SystemMetric::XVirtualScreen:
        case SystemMetric::YVirtualScreen:
            return 0;
        case SystemMetric::CxVirtualScreen:
        case SystemMetric::CxScreen:
            return width;
        case SystemMetric::CyVirtualScreen:
        case SystemMetric::CyScreen:
            return height;
    }
    // Reached only for a value outside the enumerators.
    return 0;
}

}  // namespace plat
