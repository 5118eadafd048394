#include <windows.h>

#include "platform/Clock.h"

namespace plat {

std::optional<std::int64_t> QueryPerformanceCounterValue() {
    LARGE_INTEGER value{};
    if (!::QueryPerformanceCounter(&value)) return std::nullopt;
    return value.QuadPart;
}

std::uint32_t TickCount() {
    // The 32-bit count on purpose: it wraps after 49.7 days, as callers expect.
    return ::GetTickCount();
}

}  // namespace plat
