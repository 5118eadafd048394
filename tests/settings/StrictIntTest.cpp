/*
 * Pins down which texts count as a 32-bit integer and what value they give. Each case pairs a text
 * with its value, or with nullopt when the text must be refused as a whole, and one parameterised
 * test runs the decimal, hexadecimal and rejected groups. Two further tests cover the forms that
 * return a default or raise an error instead of nullopt.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/Errors.h"
#include "base/StrictInt.h"

namespace {

struct Case {
    std::string Text;
    std::optional<std::int32_t> Expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Case. The quotes make leading and trailing blanks visible in a failure.
void PrintTo(const Case& c, std::ostream* os) {
    *os << '"' << c.Text << '"';
}

class TryStrToIntTest : public ::testing::TestWithParam<Case> {};

TEST_P(TryStrToIntTest, ParsesExactlyTheGrammar) {
    // Comparing optionals keeps a parsed 0 apart from a refusal.
    EXPECT_EQ(plat::TryStrToInt(GetParam().Text), GetParam().Expected);
}

// Leading spaces, tabs and zeros are accepted in any of the amounts tried here. A value one past
// either limit, such as 2147483648, is refused and does not wrap around.
INSTANTIATE_TEST_SUITE_P(
    Decimal, TryStrToIntTest,
    ::testing::Values(Case{"0", 0}, Case{"100", 100}, Case{"+7", 7}, Case{"-7", -7}, Case{"007", 7},
                      Case{"  150", 150}, Case{"\t150", 150}, Case{" \t -3", -3},
                      Case{"2147483647", 2147483647}, Case{"-2147483648", INT32_MIN},
                      Case{"00000000002147483647", 2147483647}, Case{"2147483648", std::nullopt},
                      Case{"-2147483649", std::nullopt}, Case{"4294967295", std::nullopt},
                      Case{"99999999999999999999", std::nullopt}));

// Without a sign the digits are a 32-bit pattern, so $FFFFFFFF is -1. With a sign they are a
// magnitude that must fit: -$80000000 is INT32_MIN, but +$80000000 is refused. Eight digits are
// the limit even when they are zeros, so $00000001 passes and $000000001 does not.
INSTANTIATE_TEST_SUITE_P(
    Hex, TryStrToIntTest,
    ::testing::Values(Case{"$64", 100}, Case{"0x64", 100}, Case{"0X64", 100}, Case{"x64", 100},
                      Case{"X64", 100}, Case{"$aBcD", 0xABCD}, Case{"$0", 0}, Case{"$7FFFFFFF", INT32_MAX},
                      Case{"$FFFFFFFF", -1}, Case{"0x80000000", INT32_MIN}, Case{"$00000001", 1},
                      Case{"$000000001", std::nullopt} /* nine digits */, Case{"$100000000", std::nullopt},
                      Case{"  $10", 16}, Case{"-$10", -16}, Case{"+0x10", 16}, Case{"-$80000000", INT32_MIN},
                      Case{"-$80000001", std::nullopt}, Case{"-$FFFFFFFF", std::nullopt},
                      Case{"+$80000000", std::nullopt}, Case{"$", std::nullopt}, Case{"0x", std::nullopt},
                      Case{"$G", std::nullopt}, Case{"$ 1", std::nullopt}, Case{"0$1", std::nullopt},
                      Case{"0xx1", std::nullopt}, Case{"$-1", std::nullopt}, Case{"h10", std::nullopt}));

// Blanks may lead but not follow, and a newline is not a blank. The explicit length 2 keeps the
// NUL inside the string; a plain literal would end before it and become a valid "5".
INSTANTIATE_TEST_SUITE_P(
    Rejected, TryStrToIntTest,
    ::testing::Values(Case{"", std::nullopt}, Case{" ", std::nullopt}, Case{"+", std::nullopt},
                      Case{"-", std::nullopt}, Case{"150 ", std::nullopt}, Case{"150\t", std::nullopt},
                      Case{"150abc", std::nullopt}, Case{"two", std::nullopt}, Case{"- 5", std::nullopt},
                      Case{"--5", std::nullopt}, Case{"+-5", std::nullopt}, Case{"1e3", std::nullopt},
                      Case{"1.0", std::nullopt}, Case{"1,000", std::nullopt}, Case{"\n5", std::nullopt},
                      Case{std::string("5\0", 2), std::nullopt},
                      Case{"\xEF\xBC\x95", std::nullopt} /* fullwidth 5 */));

TEST(StrToIntDef, FallsBackOnlyWhenInvalid) {
    EXPECT_EQ(plat::StrToIntDef("abc", 100), 100);
    EXPECT_EQ(plat::StrToIntDef("", 1), 1);
    // A valid 0 must not be taken for a failure, so it wins over the default, as does -1 below.
    EXPECT_EQ(plat::StrToIntDef("0", 100), 0);
    EXPECT_EQ(plat::StrToIntDef("-1", 100), -1);
}

TEST(StrToInt, RaisesConvertErrorNamingTheText) {
    EXPECT_EQ(plat::StrToInt("$10"), 16);
    EXPECT_THAT([] { (void)plat::StrToInt("12x"); },
                ::testing::ThrowsMessage<plat::EConvertError>(::testing::HasSubstr("12x")));
}

}  // namespace
