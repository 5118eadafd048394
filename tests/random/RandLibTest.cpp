#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "engine/RandLib.h"
#include "base/Errors.h"

namespace {

// The register stepped the slow way, one bit at a time, taps 0, 2, 9 and 18.
std::uint32_t Step32(std::uint32_t s) {
    for (int i = 0; i < 32; ++i) {
        const std::uint32_t f = ((s >> 0) ^ (s >> 2) ^ (s >> 9) ^ (s >> 18)) & 1u;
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

// Product of a and b modulo p, polynomials over GF(2) as bit sets; p has degree 32.
std::uint64_t MulMod(std::uint64_t a, std::uint64_t b, std::uint64_t p) {
    std::uint64_t r = 0;
    for (; b != 0; b >>= 1) {
        if ((b & 1u) != 0) r ^= a;
        a <<= 1;
        if ((a >> 32) != 0) a ^= p;
    }
    return r;
}

// x^e modulo p.
std::uint64_t PowX(std::uint64_t e, std::uint64_t p) {
    std::uint64_t result = 1;
    std::uint64_t base = 2;
    for (; e != 0; e >>= 1) {
        if ((e & 1u) != 0) result = MulMod(result, base, p);
        base = MulMod(base, base, p);
    }
    return result;
}

// Stepping through every state would take minutes; the period follows from the feedback
// polynomial instead. The taps are read off the code's own first step: from a state with only
// bit k set, the first feedback bit (bit 0 of the output word) is set exactly when k is a tap.
// x then has order 2^32 - 1 modulo the polynomial, which only a primitive polynomial of degree
// 32 allows (65537 divides 2^d - 1 only for d a multiple of 32), and so every non-zero state
// lies on one cycle of that length.
TEST(LfsrRandom, RegisterRunsThroughEveryNonZeroState) {
    std::uint32_t taps = 0;
    for (unsigned k = 0; k < 32; ++k) {
        LfsrState = 1u << k;
        (void)LfsrRandom(1);
        taps |= (LfsrState & 1u) << k;
    }
    EXPECT_EQ(taps & ((1u << 0) | (1u << 18)), (1u << 0) | (1u << 18));
    EXPECT_EQ(taps, LfsrTaps);

    // Step s -> s >> 1 | f << 31 is the recurrence a[n+32] = sum of a[n+t] over the taps t.
    const std::uint64_t polynomial = (std::uint64_t{1} << 32) | taps;
    constexpr std::uint64_t kPeriod = 0xFFFFFFFFu;
    EXPECT_EQ(PowX(kPeriod, polynomial), 1u);
    for (const std::uint64_t q : {3u, 5u, 17u, 257u, 65537u}) {
        ASSERT_EQ(kPeriod % q, 0u);
        EXPECT_NE(PowX(kPeriod / q, polynomial), 1u) << "the period divides (2^32 - 1) / " << q;
    }
    // The check itself tells a short cycle: the two taps alone repeat after 126,914 steps.
    const std::uint64_t twoTaps = (std::uint64_t{1} << 32) | (1u << 0) | (1u << 18);
    EXPECT_NE(PowX(kPeriod, twoTaps), 1u);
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
