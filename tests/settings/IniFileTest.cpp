/*
 * Pins the INI format from both sides: which texts Parse accepts and what the readers find in
 * them, and the exact bytes Serialise gives after writes. Reading is driven by a table with one
 * lookup per row. The writing tests compare whole files, so order, spelling, line ends and blank
 * lines all count.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/IniFile.h"

namespace {

using settings::IniFile;

struct ReadCase {
    const char* Name;
    std::string Text;
    const char* Section;
    const char* Key;
    std::int32_t Expected;  // read with default -999
};

class IniReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniReadTest, ReadsInteger) {
    const auto& c = GetParam();
    // No row stores -999, so getting it back means the key was not found or its value is not a
    // whole 32-bit integer.
    EXPECT_EQ(IniFile::Parse(c.Text).ReadInteger(c.Section, c.Key, -999), c.Expected);
}

// A semicolon starts a comment only at the start of a line, after blanks at most; in "K=1;x" it
// belongs to the value, which is then no number. "[T" without its bracket opens no section, so the
// K=3 after it still counts for S.
INSTANTIATE_TEST_SUITE_P(
    Format, IniReadTest,
    ::testing::Values(ReadCase{"Plain", "[S]\r\nK=5\r\n", "S", "K", 5},
                      ReadCase{"LfOnly", "[S]\nA=1\nK=5\n", "S", "K", 5},
                      ReadCase{"CrOnly", "[S]\rA=1\rK=5\r", "S", "K", 5},
                      ReadCase{"MixedEndingsNoFinalNewline", "[S]\r\nA=1\rB=2\nK=5", "S", "K", 5},
                      ReadCase{"CaseFreeNames", "[scrsrv_MAIN]\naddition=150\n", "Scrsrv_Main", "Addition",
                               150},
                      ReadCase{"BlanksAround", "  [ S ]  \n\t K \t=  150  \n", "S", "K", 150},
                      ReadCase{"HexValue", "[S]\nK=0x64\n", "S", "K", 100},
                      ReadCase{"DollarValue", "[S]\nK= $64\n", "S", "K", 100},
                      ReadCase{"TrailingLetters", "[S]\nK=150abc\n", "S", "K", -999},
                      ReadCase{"EmptyValue", "[S]\nK=\n", "S", "K", -999},
                      ReadCase{"OutOfRange", "[S]\nK=4294967295\n", "S", "K", -999},
                      ReadCase{"ValueWithEquals", "[S]\nK=1=2\n", "S", "K", -999},
                      ReadCase{"MissingKey", "[S]\nA=1\n", "S", "K", -999},
                      ReadCase{"KeyInOtherSection", "[T]\nK=1\n[S]\n", "S", "K", -999},
                      ReadCase{"BeforeFirstSection", "K=1\n[S]\n", "S", "K", -999},
                      ReadCase{"CommentedOut", "[S]\n;K=1\n  ; K=2\n", "S", "K", -999},
                      ReadCase{"SemicolonInsideValue", "[S]\nK=1;x\n", "S", "K", -999},
                      ReadCase{"LineWithoutEqualsIsNoKey", "[S]\nK\n", "S", "K", -999},
                      ReadCase{"DuplicateKeyFirstWins", "[S]\nK=1\nK=2\n", "S", "K", 1},
                      ReadCase{"DuplicateSectionMerged", "[S]\nA=1\n[T]\n[s]\nK=7\n", "S", "K", 7},
                      ReadCase{"UnclosedBracketIsNoSection", "[S]\n[T\nK=3\n", "S", "K", 3},
                      ReadCase{"Utf8ByteOrderMark", "\xEF\xBB\xBF[S]\r\nK=5\r\n", "S", "K", 5},
                      ReadCase{"Empty", "", "S", "K", -999}),
    [](const auto& param) { return std::string(param.param.Name); });

// Sections and keys come out in the order of their first write, with CRLF ends and a blank line
// after each section, the last one too.
TEST(IniFile, SavesTheFirstDefaultsFileByteForByte) {
    IniFile ini;
    ini.WriteInteger("Scrsrv_Main", "Addition", 100);
    ini.WriteInteger("Scrsrv_Main", "Formation", 1);
    ini.WriteInteger("Scrsrv_Mareto", "Train", 131055);
    EXPECT_EQ(ini.Serialise(),
              "[Scrsrv_Main]\r\nAddition=100\r\nFormation=1\r\n\r\n"
              "[Scrsrv_Mareto]\r\nTrain=131055\r\n\r\n");
}

TEST(IniFile, WritesInPlaceAppendsAtSectionEndAndNewSectionsLast) {
    // Comments, blank lines and the key before the first section are dropped by the round trip,
    // while "junk line" survives in its section.
    IniFile ini = IniFile::Parse(
        "; header\n"
        "orphan=1\n"
        "[other]\n"
        "x = 1\n"
        "\n"
        "junk line\n"
        "[scrsrv_main]\n"
        "  formation = 3  \n"
        "dup=1\n"
        "DUP=2\n"
        "[Tail]\n"
        "y=$10\n");
    // Replaces the value where it stands. The key takes the caller's spelling, but the section
    // header keeps the file's.
    ini.WriteInteger("Scrsrv_Main", "Formation", -5);
    // Not there yet, so it goes after DUP=2, the last line of its section, and not to the end of
    // the file.
    ini.WriteInteger("Scrsrv_Main", "Addition", 2147483647);
    // Changes the first of the two duplicates, the one a read takes; DUP=2 stays as it was.
    ini.WriteInteger("Scrsrv_Main", "Dup", 9);
    ini.WriteInteger("New", "K", INT32_MIN);
    // Values not written keep their text: "$10" is not turned into 16, though the blanks around "x
    // = 1" go.
    EXPECT_EQ(ini.Serialise(),
              "[other]\r\nx=1\r\njunk line\r\n\r\n"
              "[scrsrv_main]\r\nFormation=-5\r\nDup=9\r\nDUP=2\r\nAddition=2147483647\r\n\r\n"
              "[Tail]\r\ny=$10\r\n\r\n"
              "[New]\r\nK=-2147483648\r\n\r\n");
}

TEST(IniFile, EmptyFileSerialisesToNothing) {
    EXPECT_EQ(IniFile::Parse("; only a comment\r\n\r\nkey=1\r\n").Serialise(), "");
}

// An empty value is a present string, while a missing key and a missing section both give nullopt.
// Names match without case here too.
TEST(IniFile, ReadStringDistinguishesMissingFromEmpty) {
    const IniFile ini = IniFile::Parse("[S]\nE=\n");
    EXPECT_EQ(ini.ReadString("s", "e"), std::optional<std::string>(""));
    EXPECT_EQ(ini.ReadString("S", "X"), std::nullopt);
    EXPECT_EQ(ini.ReadString("X", "E"), std::nullopt);
}

}  // namespace
