#pragma once
// The clocks the random source is stirred with.
#include <cstdint>
#include <optional>

namespace plat {

// The high-resolution performance counter; nullopt when the system has none.
[[nodiscard]] std::optional<std::int64_t> QueryPerformanceCounterValue();
// Milliseconds since system start, wrapping at 2^32.
[[nodiscard]] std::uint32_t TickCount();

}  // namespace plat
