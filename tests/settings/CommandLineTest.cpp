/*
 * Checks how the argument list becomes a run mode, a normalised switch and a preview parent. Each
 * table row goes through ParseCommandLine once, and all three results are compared, so a row also
 * pins what must stay at its default. The first argument alone selects the mode; a second one
 * matters only for a preview, where it must be a number.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace {

using app::Mode;

struct Case {
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* Name;
    std::vector<std::string> Args;
    // The whole first argument with a to z upper-cased, tail included; "/C" when there is no
    // argument.
    std::string RunSwitch;
    Mode RunMode;
    // Stays 0 outside a preview. A given "0" is also accepted, so only RunMode tells it from a
    // refused number, which gives EndQuietly.
    std::uint32_t PreviewParent;
};

class CommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, SelectsTheMode) {
    const auto& c = GetParam();
    const app::CommandLine cl = app::ParseCommandLine(c.Args);
    EXPECT_EQ(cl.RunSwitch, c.RunSwitch);
    EXPECT_EQ(cl.RunMode, c.RunMode);
    EXPECT_EQ(cl.PreviewParent, c.PreviewParent);
}

// The second character decides: c is Config, a is None, p is Preview, anything else is Saver. A
// preview number may have leading blanks but no trailing ones, and must lie in 0 to 2147483647.
// The wide slash is three bytes but one character, so the c after it is the second; its literal is
// split because "\x8Fc" would read the c as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Args, CommandLineTest,
    ::testing::Values(
        Case{"NoArgument", {}, "/C", Mode::Config, 0}, Case{"ConfigLower", {"/c"}, "/C", Mode::Config, 0},
        Case{"ConfigWithHandle", {"/c:1234"}, "/C:1234", Mode::Config, 0},
        Case{"ConfigAnyFirstChar", {"-C", "99"}, "-C", Mode::Config, 0},
        Case{"SaverSlash", {"/s"}, "/S", Mode::Saver, 0}, Case{"SaverMinus", {"-S"}, "-S", Mode::Saver, 0},
        Case{"SaverOtherLetter", {"/x"}, "/X", Mode::Saver, 0},
        Case{"SaverDigit", {"/1"}, "/1", Mode::Saver, 0},
        Case{"SaverIgnoresFurtherArgs", {"/s", "/c", "/a"}, "/S", Mode::Saver, 0},
        Case{"FirstCharNotExamined", {"ap", "7"}, "AP", Mode::Preview, 7},
        Case{"NoneLower", {"/a"}, "/A", Mode::None, 0},
        Case{"NoneUpperTail", {"xA-whatever"}, "XA-WHATEVER", Mode::None, 0},
        Case{"Preview", {"/p", "1234"}, "/P", Mode::Preview, 1234},
        Case{"PreviewLeadingBlanks", {"/P", "  66", "junk"}, "/P", Mode::Preview, 66},
        Case{"PreviewHex", {"/p", "0x10"}, "/P", Mode::Preview, 16},
        Case{"PreviewMax", {"/p", "2147483647"}, "/P", Mode::Preview, 2147483647},
        Case{"PreviewZero", {"/p", "0"}, "/P", Mode::Preview, 0},
        Case{"PreviewMissing", {"/p"}, "/P", Mode::EndQuietly, 0},
        Case{"PreviewEmpty", {"/p", ""}, "/P", Mode::EndQuietly, 0},
        Case{"PreviewLetters", {"/p", "abc"}, "/P", Mode::EndQuietly, 0},
        Case{"PreviewTrailingLetters", {"/p", "12ab"}, "/P", Mode::EndQuietly, 0},
        Case{"PreviewTrailingBlank", {"/p", "12 "}, "/P", Mode::EndQuietly, 0},
        Case{"PreviewNegative", {"/p", "-5"}, "/P", Mode::EndQuietly, 0},
        Case{"PreviewNegativeHexPattern", {"/p", "$FFFFFFFF"}, "/P", Mode::EndQuietly, 0},
        Case{"PreviewTooLarge", {"/p", "4294967295"}, "/P", Mode::EndQuietly, 0},
        Case{"PreviewHandleWithSwitchTail", {"/p:99", "5"}, "/P:99", Mode::Preview, 5},
        // No second character: the dialog, never a full-screen takeover.
        Case{"SingleChar", {"/"}, "/", Mode::Config, 0}, Case{"SingleLetterS", {"s"}, "S", Mode::Config, 0},
        Case{"EmptyArgument", {""}, "", Mode::Config, 0},
        Case{"EmptyThenSaver", {"", "/s"}, "", Mode::Config, 0},
        // The mode is the second character, not the second byte; only a..z are upper-cased.
        Case{"WideFirstChar",
             {"\xEF\xBC\x8F"
              "c"},
             "\xEF\xBC\x8F"
             "C",
             Mode::Config,
             0},
        Case{"WideFirstCharAlone", {"\xEF\xBC\x8F"}, "\xEF\xBC\x8F", Mode::Config, 0},
        Case{"WideSecondChar", {"/\xEF\xBD\x83"}, "/\xEF\xBD\x83", Mode::Saver, 0},
        Case{"StrayByteFirst", {"\xE3s"}, "\xE3S", Mode::Saver, 0},
        Case{"NonAsciiNotUpperCased", {"/s\xC3\xA9"}, "/S\xC3\xA9", Mode::Saver, 0}),
    [](const auto& param) { return std::string(param.param.Name); });

}  // namespace
