#pragma once
// The animation's own random source: a 32-bit linear feedback shift register with one
// process-wide state. No lock: set-up draws on the main thread before the worker starts,
// and afterwards only the worker draws.
#include <cstdint>
#include <optional>

extern std::uint32_t LfsrState;

// The register's taps: each step feeds back the XOR of these bits. With bits 0 and 18 alone the
// register repeats after about 127,000 steps; 0, 2, 9 and 18 make the feedback polynomial
// x^32 + x^18 + x^9 + x^2 + 1 primitive, so every non-zero state runs through all 2^32 - 1.
inline constexpr std::uint32_t LfsrTaps = (1u << 0) | (1u << 2) | (1u << 9) | (1u << 18);

// Steps the register 32 times and returns the new state without bit 31, modulo |range|
// (never negative). A range of 0 raises plat::EDivByZero after the state has advanced.
std::int32_t LfsrRandom(std::int32_t range);

// Mixes the low 32 bits of the performance counter (or, without one, the tick count) into
// the state.
void LfsrRandomize();

// The process's first state: the application window's handle. The main body calls it once
// at start, after the application object exists.
void LfsrSeedFromApplication();

// The clocks LfsrRandomize reads; tests replace them.
struct LfsrClockSource {
    std::optional<std::int64_t> (*PerformanceCounter)();
    std::uint32_t (*TickCount)();
};
LfsrClockSource& LfsrClock();
