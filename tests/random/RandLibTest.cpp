#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "engine/RandLib.h"
#include "platform/Errors.h"

namespace {

// The register stepped the slow way, one bit at a time.
std::uint32_t Step32(std::uint32_t s) {
    for (int i = 0; i < 32; ++i) {
        const std::uint32_t f = ((s >> 0) ^ (s >> 18)) & 1u;
        s = (s >> 1) | (f << 31);
    }
    return s;
}

constexpr std::uint32_t kSeeds[] = {0x00000001u, 0x12345678u, 0x80000000u, 0xFFFFFFFFu,
                                    0x00040000u, 0xDEADBEEFu, 0x7FFFFFFFu, 0x00A5005Au};

TEST(LfsrRandom, StateIsTheOutputWordAndResultIsItsLow31BitsModuloRange) {
    constexpr std::int32_t kRanges[] = {
        1, 2, 3, 10, 100, 270, 1920, 1000000007, std::numeric_limits<std::int32_t>::max()};
    for (const std::uint32_t seed : kSeeds) {
        for (const std::int32_t range : kRanges) {
            LfsrState = seed;
            const std::uint32_t expected = Step32(seed);
            const std::int32_t r = LfsrRandom(range);
            EXPECT_EQ(LfsrState, expected) << std::hex << seed;
            EXPECT_EQ(r, static_cast<std::int32_t>(expected & 0x7FFFFFFFu) % range) << std::hex << seed;
            EXPECT_GE(r, 0);
            EXPECT_LT(r, range);
        }
    }
}

TEST(LfsrRandom, ZeroStateIsAFixedPoint) {
    LfsrState = 0;
    for (const std::int32_t range : {1, 7, 1000, -3}) {
        EXPECT_EQ(LfsrRandom(range), 0);
        EXPECT_EQ(LfsrState, 0u);
    }
}

TEST(LfsrRandom, NegativeRangeGivesTheValueOfItsMagnitude) {
    for (const std::uint32_t seed : kSeeds) {
        for (const std::int32_t range : {1, 5, 97, 65536, std::numeric_limits<std::int32_t>::max()}) {
            LfsrState = seed;
            const std::int32_t positive = LfsrRandom(range);
            LfsrState = seed;
            EXPECT_EQ(LfsrRandom(-range), positive) << std::hex << seed << std::dec << " " << range;
        }
        // INT32_MIN: every 31-bit value is below its magnitude, so the value comes back whole.
        LfsrState = seed;
        const std::int32_t r = LfsrRandom(std::numeric_limits<std::int32_t>::min());
        EXPECT_EQ(r, static_cast<std::int32_t>(Step32(seed) & 0x7FFFFFFFu));
    }
}

TEST(LfsrRandom, ZeroRangeRaisesAfterTheStateAdvanced) {
    LfsrState = 0x12345678u;
    EXPECT_THROW((void)LfsrRandom(0), plat::EDivByZero);
    EXPECT_EQ(LfsrState, Step32(0x12345678u));
}

std::optional<std::int64_t> FakeCounter() {
    return 0x0123456789ABCDEFll;
}
std::optional<std::int64_t> NoCounter() {
    return std::nullopt;
}
std::uint32_t FakeTicks() {
    return 0x00C0FFEEu;
}

TEST(LfsrRandomize, XorsLowWordOfCounterOrElseTicks) {
    LfsrClockSource& clock = LfsrClock();
    const LfsrClockSource saved = clock;
    struct Case {
        std::optional<std::int64_t> (*Counter)();
        std::uint32_t Mixed;
    };
    for (const Case c : {Case{&FakeCounter, 0x89ABCDEFu}, Case{&NoCounter, 0x00C0FFEEu}}) {
        clock = LfsrClockSource{c.Counter, &FakeTicks};
        LfsrState = 0x5A5A5A5Au;
        LfsrRandomize();
        EXPECT_EQ(LfsrState, 0x5A5A5A5Au ^ c.Mixed);
    }
    clock = saved;
}

}  // namespace
