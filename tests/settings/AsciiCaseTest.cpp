// Case folding of ASCII letters only: the byte just outside each letter range, and the bytes of
// UTF-8 and Latin-1 letters, stay as they are whatever the locale.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "base/AsciiCase.h"

namespace {

TEST(AsciiCase, FoldsExactlyTheAsciiLetters) {
    struct Case {
        std::string Text, Upper;
    } cases[] = {
        {"abcxyz", "ABCXYZ"},
        {"ABCXYZ", "ABCXYZ"},
        {"@[`{", "@[`{"},  // the neighbours of A-Z and a-z
        {"m06_02", "M06_02"},
        {"/s -no-t", "/S -NO-T"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9T\xC3\xA9"},  // UTF-8 "été"
        {"\xE9\xFF", "\xE9\xFF"},                    // Latin-1 letters
        {"支線 t型", "支線 T型"},
        {"", ""},
    };
    // A locale whose own rules fold more than ASCII must not change the result.
    std::setlocale(LC_ALL, "C.UTF-8");
    for (const Case& c : cases) {
        EXPECT_EQ(plat::UpperAscii(c.Text), c.Upper) << c.Text;
        EXPECT_TRUE(plat::EqualNoCaseAscii(c.Text, c.Upper)) << c.Text;
    }
    std::setlocale(LC_ALL, "C");
}

TEST(AsciiCase, ComparesWholeNamesWithoutCase) {
    struct Case {
        const char *A, *B;
        bool Equal;
    } cases[] = {
        {"Scrsrv_Main", "scrsrv_main", true},
        {"Formation", "FORMATION", true},
        {"Train", "Trains", false},
        {"Train", "Trian", false},
        {"a@", "A`", false},
        {"", "", true},
        {"\xE9", "\xC9", false},  // Latin-1 é and É: not ASCII, not the same
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::EqualNoCaseAscii(c.A, c.B), c.Equal) << c.A << " / " << c.B;
        EXPECT_EQ(plat::EqualNoCaseAscii(c.B, c.A), c.Equal) << c.B << " / " << c.A;
    }
}

}  // namespace
