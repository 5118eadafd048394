/*
 * Checks where the settings file is looked for, what the read and write passes make of it, and how
 * failures are reported. The table-driven cases put literal bytes into a fresh temporary folder,
 * run a pass on the path and compare the returned values or the resulting bytes. The engine and
 * the dialog read the same file and may differ in one value, the formation on a small screen.
 * Tests that set the module file name change state shared by the whole process, so they set it
 * back to empty at their end.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../common/FileBytes.h"
#include "../common/TempDir.h"
#include "base/Errors.h"
#include "platform/FileIO.h"
#ifndef _WIN32
#include "platform/memory/InMemory.h"
#endif
#include "settings/Settings.h"
#include "settings/SettingsSource.h"

namespace fs = std::filesystem;

namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using testutil::Listing;
using testutil::ReadBytes;
using testutil::TempDir;
using testutil::WriteBytes;

// --- The location rule ---

struct PathCase {
    // The module path as the system might report it, in ANSI or UTF-8 bytes; the separators are
    // part of what is tested.
    std::string Module;
    std::string Ini;
};

class IniPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(IniPathTest, ReplacesTheExtension) {
    EXPECT_EQ(settings::ChangeExtToIni(GetParam().Module), GetParam().Ini);
}

// A dot starts an extension when it stands after the last slash or backslash. In C:\dir.v2\Mareto
// the dot belongs to the folder, so .ini is appended, while Mareto.v2.SCR loses just .SCR and
// becomes Mareto.v2.ini. A trailing dot counts as an empty extension and is replaced, and an empty
// path gives ".ini". Both kinds of separator must work on whichever platform the test runs.
INSTANTIATE_TEST_SUITE_P(
    Rule, IniPathTest,
    ::testing::Values(PathCase{"C:\\Windows\\System32\\Mareto.scr", "C:\\Windows\\System32\\Mareto.ini"},
                      PathCase{"C:\\Tools\\Mareto.v2.SCR", "C:\\Tools\\Mareto.v2.ini"},
                      PathCase{"C:\\dir.v2\\Mareto", "C:\\dir.v2\\Mareto.ini"},
                      PathCase{"C:\\dir.v2/Mareto", "C:\\dir.v2/Mareto.ini"},
                      PathCase{"/opt/x.y/Mareto", "/opt/x.y/Mareto.ini"},
                      PathCase{"C:Mareto.scr", "C:Mareto.ini"}, PathCase{"C:.scr", "C:.ini"},
                      PathCase{"C:\\a\\Mareto.", "C:\\a\\Mareto.ini"}, PathCase{"Mareto", "Mareto.ini"},
                      PathCase{"\\\\server\\share.d\\Mareto", "\\\\server\\share.d\\Mareto.ini"},
                      PathCase{"C:\\保存.d\\マレト.scr", "C:\\保存.d\\マレト.ini"}, PathCase{"", ".ini"}));

TEST(IniPath, WideAndPathFormsFollowTheSameRule) {
    EXPECT_EQ(settings::ChangeExtToIni(std::wstring_view(L"C:\\x.y\\Mareto64.scr")),
              L"C:\\x.y\\Mareto64.ini");
    // The path form takes forward slashes here, which std::filesystem splits on both Windows and
    // POSIX systems.
    EXPECT_EQ(settings::IniPathFor(fs::path("/opt/sv.d/Mareto64.scr")), fs::path("/opt/sv.d/Mareto64.ini"));
}

#ifndef _WIN32  // the in-memory build reports the module name it is given
TEST(IniPath, SettingsPathFollowsTheModuleFileName) {
    plat::mem::SetModuleFileName("/opt/savers/Mareto.scr");
    EXPECT_EQ(settings::SettingsPath(), fs::path("/opt/savers/Mareto.ini"));
    // An empty name lifts the override. The path then follows the running test program, which the
    // next line finds independently through the /proc link, so this part needs Linux.
    plat::mem::SetModuleFileName({});
    EXPECT_EQ(settings::SettingsPath(), settings::IniPathFor(fs::read_symlink("/proc/self/exe")));
}
#endif

// --- The read passes ---

struct ReadCase {
    const char* Name;
    std::optional<std::string> File;  // nullopt: no file
    // In the order Formation, MaxSpeed, TrainMask. The dialog must return the same three on a tall
    // screen, so they are listed once for both readers.
    settings::Values Engine;
    std::int32_t SmallScreenFormation;  // the dialog's on a screen not taller than 600
};

class ReadPassTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadPassTest, EngineAndDialogApplyDefaultsAndLimits) {
    const auto& c = GetParam();
    TempDir dir;
    const fs::path ini = dir.Path() / "Mareto.ini";
    // Without this write the path stays absent, which is how the NoFile case reaches the defaults
    // instead of an error.
    if (c.File) WriteBytes(ini, *c.File);

    const settings::Values engine = settings::ReadEngineSettings(ini);
    EXPECT_EQ(engine.Formation, c.Engine.Formation);
    EXPECT_EQ(engine.MaxSpeed, c.Engine.MaxSpeed);
    EXPECT_EQ(engine.TrainMask, c.Engine.TrainMask);

    const settings::Values tall = settings::ReadDialogSettings(ini, true);
    EXPECT_EQ(tall.Formation, c.Engine.Formation);
    EXPECT_EQ(tall.MaxSpeed, c.Engine.MaxSpeed);
    EXPECT_EQ(tall.TrainMask, c.Engine.TrainMask);

    // Where the screen is too low, formations 3 and 4 come back as 2, while 1 and 2 stay as they
    // are. Speed and mask do not depend on the screen.
    const settings::Values small = settings::ReadDialogSettings(ini, false);
    EXPECT_EQ(small.Formation, c.SmallScreenFormation);
    EXPECT_EQ(small.MaxSpeed, c.Engine.MaxSpeed);
    EXPECT_EQ(small.TrainMask, c.Engine.TrainMask);

    // Readers never create or change the file.
    EXPECT_EQ(fs::exists(ini), c.File.has_value());
    if (c.File) {
        EXPECT_EQ(ReadBytes(ini), *c.File);
    }
    // Counting the folder's entries also catches a stray file that a reader might leave beside the
    // settings.
    EXPECT_EQ(Listing(dir.Path()).size(), c.File ? 1u : 0u);
}

// MaxSpeed is stored under the key Addition. Both values are taken as text so that cases can pass
// things that are not numbers, such as "two" or "150abc".
std::string Main(const std::string& formation, const std::string& addition) {
    return "[Scrsrv_Main]\r\nFormation=" + formation + "\r\nAddition=" + addition + "\r\n";
}

// Clamping and defaulting are separate outcomes. A number outside the range moves to the nearest
// limit, so Formation=9 reads as 4 and Addition=5 as 10, but text that is no number gives the
// default, so Addition=150abc reads as 100 and not 150. Train has no range: -1 and 0 stay as
// stored, yet 4294967295 does not fit a signed 32-bit integer and gives the default 131055.
// Section and key names match in either case, and a key in the wrong section counts as absent.
INSTANTIATE_TEST_SUITE_P(
    Values, ReadPassTest,
    ::testing::Values(ReadCase{"NoFile", std::nullopt, {1, 100, 131055}, 1},
                      ReadCase{"EmptyFile", "", {1, 100, 131055}, 1},
                      ReadCase{"LowLimits", Main("1", "10"), {1, 10, 131055}, 1},
                      ReadCase{"HighLimits", Main("4", "300"), {4, 300, 131055}, 2},
                      ReadCase{"BelowRange", Main("0", "5"), {1, 10, 131055}, 1},
                      ReadCase{"AboveRange", Main("9", "301"), {4, 300, 131055}, 2},
                      ReadCase{"Three", Main("3", "200"), {3, 200, 131055}, 2},
                      ReadCase{"Two", Main("2", "200"), {2, 200, 131055}, 2},
                      ReadCase{"Negative", Main("-2147483648", "-1"), {1, 10, 131055}, 1},
                      ReadCase{"Unparsable", Main("two", "150abc"), {1, 100, 131055}, 1},
                      ReadCase{"HexZeroX", Main("2", "0x64"), {2, 100, 131055}, 2},
                      ReadCase{"HexDollar", Main("2", "$64"), {2, 100, 131055}, 2},
                      ReadCase{"Blanks", "[Scrsrv_Main]\nAddition =  150  \n", {1, 150, 131055}, 1},
                      ReadCase{"AllOnesMask", "[Scrsrv_Mareto]\nTrain=-1\n", {1, 100, -1}, 1},
                      ReadCase{"MaskOutOfRange", "[Scrsrv_Mareto]\nTrain=4294967295\n", {1, 100, 131055}, 1},
                      ReadCase{"ZeroMask", "[Scrsrv_Mareto]\nTrain=0\n", {1, 100, 0}, 1},
                      ReadCase{
                          "MaskKeptAsStored", "[Scrsrv_Mareto]\nTrain=$7FFFFFFF\n", {1, 100, 0x7FFFFFFF}, 1},
                      ReadCase{"LowerCaseNames",
                               "[scrsrv_main]\naddition=77\nformation=2\n[SCRSRV_MARETO]\ntrain=5\n",
                               {2, 77, 5},
                               2},
                      ReadCase{"KeysInWrongSection",
                               "[Scrsrv_Mareto]\nFormation=3\n[Scrsrv_Main]\nTrain=5\n",
                               {1, 100, 131055},
                               1}),
    [](const auto& param) { return std::string(param.param.Name); });

// --- The write pass ---

struct WriteCase {
    const char* Name;
    // With nullopt no file exists before the pass, so the pass has to create it.
    std::optional<std::string> Before;
    // Declared in the order WriteDialogSettings takes its arguments, with the speed first. That
    // differs from settings::Values, where the formation comes first; a mix-up would compile,
    // since they are all integers.
    std::int32_t MaxSpeed, Formation, TrainMask;
    std::string After;
};

class WritePassTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WritePassTest, WritesExactBytes) {
    const auto& c = GetParam();
    TempDir dir;
    const fs::path ini = dir.Path() / "Mareto.ini";
    if (c.Before) WriteBytes(ini, *c.Before);
    settings::WriteDialogSettings(ini, c.MaxSpeed, c.Formation, c.TrainMask);
    // Bytes are compared rather than parsed values, so line ends, blank lines and key order are
    // part of the contract.
    EXPECT_EQ(ReadBytes(ini), c.After);
    EXPECT_EQ(Listing(dir.Path()), std::vector<fs::path>{"Mareto.ini"}) << "a temporary file was left behind";
}

// A write lays the whole file out afresh: CRLF line ends, no blanks around "=", a blank line after
// each section, and comment lines dropped. Existing sections and keys keep their places; new ones
// are appended in the order Addition, Formation, Train. A matched section keeps its own spelling,
// but a written key takes the program's, so "formation" becomes "Formation". The mask is cut to
// the bits of 131055 (0x1FFEF): -1 is stored as 131055, and 0x10 | 0x20000 | 0x1 leaves 1.
INSTANTIATE_TEST_SUITE_P(
    Files, WritePassTest,
    ::testing::Values(
        WriteCase{
            "FirstOkWithDefaults", std::nullopt, 100, 1, 131055,
            "[Scrsrv_Main]\r\nAddition=100\r\nFormation=1\r\n\r\n[Scrsrv_Mareto]\r\nTrain=131055\r\n\r\n"},
        WriteCase{"OtherProgramsAndUserEditsSurvive",
                  "; written by hand\n"
                  "\n"
                  "[Other Program]\n"
                  "Path = C:\\x.y\n"
                  "  ; remember this\n"
                  "Size=3\n"
                  "\n"
                  "[scrsrv_main]\r\n"
                  "formation = 0x3 \r\n"
                  "addition\t=\t $96\r\n"
                  "Extra=keep\r\n"
                  "\r\n"
                  "[Scrsrv_Mareto]\r"
                  "train = -1\r",
                  150, 3, -1,
                  "[Other Program]\r\nPath=C:\\x.y\r\nSize=3\r\n\r\n"
                  "[scrsrv_main]\r\nFormation=3\r\nAddition=150\r\nExtra=keep\r\n\r\n"
                  "[Scrsrv_Mareto]\r\nTrain=131055\r\n\r\n"},
        WriteCase{
            "MissingKeysAppendedInWriteOrder", "[Scrsrv_Mareto]\nTrain=1\n[Scrsrv_Main]\nOld=1\n", 10, 4,
            0x10 | 0x20000 | 0x1,
            "[Scrsrv_Mareto]\r\nTrain=1\r\n\r\n[Scrsrv_Main]\r\nOld=1\r\nAddition=10\r\nFormation=4\r\n\r\n"},
        WriteCase{"ZeroMaskStaysZero", "[Scrsrv_Mareto]\r\nTrain=0\r\n", 300, 2, 0,
                  "[Scrsrv_Mareto]\r\nTrain=0\r\n\r\n[Scrsrv_Main]\r\nAddition=300\r\nFormation=2\r\n\r\n"}),
    [](const auto& param) { return std::string(param.param.Name); });

// --- Failures ---

TEST(SettingsFailures, UnreadableFileRaisesOpenErrorNamingIt) {
    TempDir dir;
    const fs::path ini = dir.Path() / "Mareto.ini";
    fs::create_directory(ini);  // exists, but cannot be read as a file
    // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct types,
    // and the braced list needs one common type.
    for (const auto& pass : {+[](const fs::path& p) { (void)settings::ReadEngineSettings(p); },
                             +[](const fs::path& p) { (void)settings::ReadDialogSettings(p, true); },
                             +[](const fs::path& p) { settings::WriteDialogSettings(p, 100, 1, 1); }}) {
        EXPECT_THAT([&] { pass(ini); }, ThrowsMessage<plat::EFOpenError>(
                                            HasSubstr("Cannot open file \"" + ini.string() + "\".")));
    }
}

// --- The engine's sources ---

TEST(SettingsSource, FixedValuesAreClampedAsTheFilesAre) {
    // Given is what the caller fixes, Read what the source hands out. {0, 9, 0} comes back as {1,
    // 10, 0} and {5, 301, -1} as {4, 300, -1}: formation and speed are clamped, the mask passes
    // through untouched.
    struct Case {
        settings::Values Given, Read;
    } cases[] = {
        {{2, 250, 0x4000}, {2, 250, 0x4000}},
        {{0, 9, 0}, {1, 10, 0}},
        {{5, 301, -1}, {4, 300, -1}},
    };
    for (const Case& c : cases) {
        // FixedSource returns a callable; the second pair of parentheses asks it for the values.
        const settings::Values v = settings::FixedSource(c.Given)();
        EXPECT_EQ(v.Formation, c.Read.Formation);
        EXPECT_EQ(v.MaxSpeed, c.Read.MaxSpeed);
        EXPECT_EQ(v.TrainMask, c.Read.TrainMask);
    }
}

#ifndef _WIN32  // the in-memory build reports the module name it is given
// A change to the file counts from the next set-up on: the source holds no copy.
TEST(SettingsSource, TheFileIsReadAfreshAtEverySetUp) {
    TempDir dir;
    plat::mem::SetModuleFileName(dir.Path() / "Mareto.scr");
    // Made once, before the file exists, and kept for the whole test. The later values can
    // therefore come only from a new read at the time of the call.
    const settings::Source source = settings::FileSource();
    // No file yet, so this is the default formation.
    EXPECT_EQ(source().Formation, 1);
    WriteBytes(dir.Path() / "Mareto.ini", Main("3", "20"));
    EXPECT_EQ(source().Formation, 3);
    EXPECT_EQ(source().MaxSpeed, 20);
    plat::mem::SetModuleFileName({});
}
#endif

TEST(SettingsFailures, UnwritableFolderRaisesCreateErrorNamingTheFile) {
    TempDir dir;
    WriteBytes(dir.Path() / "file", "x");
    // Nothing can be created below a regular file, whatever rights the user has. Removing write
    // permission from a folder would not stop a test run as root.
    const fs::path ini = dir.Path() / "file" / "Mareto.ini";  // a folder that is a file
    EXPECT_THAT(
        [&] { settings::WriteDialogSettings(ini, 100, 1, 1); },
        ThrowsMessage<plat::EFCreateError>(HasSubstr("Cannot create file \"" + ini.string() + "\".")));
}

TEST(SettingsFailures, FailedReplaceLeavesTargetAndNoTemporaryFile) {
    TempDir dir;
    const fs::path target = dir.Path() / "Mareto.ini";
    // A file cannot take the place of a folder that holds something, yet the parent stays
    // writable. The replacement must fail while a temporary file beside the target is still
    // possible, which is what the last check looks for.
    fs::create_directory(target);
    WriteBytes(target / "inside", "old");
    EXPECT_THROW(plat::ReplaceFileAtomically(target, "new"), plat::EFCreateError);
    EXPECT_EQ(ReadBytes(target / "inside"), "old");
    EXPECT_EQ(Listing(dir.Path()), std::vector<fs::path>{"Mareto.ini"});
}

TEST(SettingsFailures, ReplaceOverwritesAnExistingFileCompletely) {
    TempDir dir;
    const fs::path target = dir.Path() / "Mareto.ini";
    // Much longer than the new content, so that a write over the old bytes without truncation
    // would leave a visible tail.
    WriteBytes(target, std::string(10000, 'x'));
    plat::ReplaceFileAtomically(target, "short");
    EXPECT_EQ(ReadBytes(target), "short");
}

}  // namespace
