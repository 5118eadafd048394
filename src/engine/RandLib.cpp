#include "engine/RandLib.h"

#include <bit>
#include <limits>

#include "platform/Application.h"
#include "platform/Clock.h"
#include "base/Errors.h"

std::uint32_t LfsrState = 0;

std::int32_t LfsrRandom(std::int32_t range) {
    std::uint32_t state = LfsrState;
    std::uint32_t word = 0;
    for (unsigned i = 0; i < 32; ++i) {
        const std::uint32_t feedback = static_cast<std::uint32_t>(std::popcount(state & LfsrTaps)) & 1u;
        state = (state >> 1) | (feedback << 31);
        word |= feedback << i;
    }
    LfsrState = state;
    const std::int32_t v = static_cast<std::int32_t>(word & 0x7FFFFFFFu);
    if (range == 0) throw plat::EDivByZero();
    // v is never negative, so v mod range equals v mod |range|; INT32_MIN has no
    // positive counterpart but every v is below its magnitude, so v itself is the answer.
    if (range == std::numeric_limits<std::int32_t>::min()) return v;
    return v % (range < 0 ? -range : range);
}

void LfsrRandomize() {
    const LfsrClockSource& clock = LfsrClock();
    const std::optional<std::int64_t> counter = clock.PerformanceCounter();
    const std::uint32_t value =
        counter ? static_cast<std::uint32_t>(static_cast<std::uint64_t>(*counter)) : clock.TickCount();
    LfsrState ^= value;
}

void LfsrSeedFromApplication() {
    LfsrState = static_cast<std::uint32_t>(plat::Application::Instance().Handle());
}

LfsrClockSource& LfsrClock() {
    static LfsrClockSource source{&plat::QueryPerformanceCounterValue, &plat::TickCount};
    return source;
}
