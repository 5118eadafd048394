// The monotonic clock: since boot on Linux, as the Windows tick count is since start; the
// random source only stirs with it.
#include <chrono>

#include "platform/Clock.h"

namespace plat {

std::optional<std::int64_t> QueryPerformanceCounterValue() {
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

std::uint32_t TickCount() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms.count()));
}

}  // namespace plat
