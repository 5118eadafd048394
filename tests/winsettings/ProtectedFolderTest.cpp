// Saving the settings file where the system allows less than everything, under Wine, with
// the host's immutable flag for the permissions (HostShell.h); without root these tests skip.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../common/FileBytes.h"
#include "../common/HostShell.h"
#include "base/Errors.h"
#include "platform/FileIO.h"
#include "settings/Settings.h"

namespace fs = std::filesystem;

namespace {

using ::testing::StartsWith;
using ::testing::ThrowsMessage;
using testutil::Immutable;
using testutil::Listing;
using testutil::ReadBytes;
using testutil::WriteBytes;

// Every folder of these tests lies below this one, so that the clean-up test of ctest can
// clear the flags and remove whatever a crashed run left.
fs::path TestRoot() {
    return fs::path(MARETO_BINARY_DIR) / "tests" / "winsettings" / "protected";
}

class ProtectedFolder : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        dir_ = TestRoot() / (std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++counter));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    [[nodiscard]] fs::path Ini() const { return dir_ / "Mareto.ini"; }
    [[nodiscard]] fs::path Stray() const { return dir_ / "Mareto.ini.saving.tmp"; }

    // Saves with the dialog's write pass and expects the system's refusal, naming the file.
    void ExpectCreateError() const {
        EXPECT_THAT([&] { settings::WriteDialogSettings(Ini(), 200, 2, 5); },
                    ThrowsMessage<plat::EFCreateRefused>(
                        StartsWith("Cannot create file \"" + plat::PathText(Ini()) + "\". ")));
    }

    fs::path dir_;
};

const std::string kOld = "[Scrsrv_Main]\r\nFormation=1\r\n; kept until a save\r\n";
const std::string kNew =
    "[Scrsrv_Main]\r\nFormation=2\r\nAddition=200\r\n\r\n[Scrsrv_Mareto]\r\nTrain=5\r\n\r\n";

const std::string kNewFile =
    "[Scrsrv_Main]\r\nAddition=200\r\nFormation=2\r\n\r\n[Scrsrv_Mareto]\r\nTrain=5\r\n\r\n";

// Where the host's scripts wait to run.
fs::path Scratch() {
    return TestRoot() / "host";
}

TEST_F(ProtectedFolder, AFolderThatTakesNoNewFilesGetsItsFileRewrittenInPlace) {
    WriteBytes(Ini(), kOld);
    const Immutable folder(dir_, Scratch());
    REQUIRE_FLAG(folder);
    settings::WriteDialogSettings(Ini(), 200, 2, 5);
    EXPECT_EQ(ReadBytes(Ini()), kNew);
    EXPECT_EQ(Listing(dir_), std::vector<fs::path>{"Mareto.ini"});
}

TEST_F(ProtectedFolder, AFolderThatTakesNoNewFilesAndHasNoFileGivesTheCreateError) {
    const Immutable folder(dir_, Scratch());
    REQUIRE_FLAG(folder);
    ExpectCreateError();
    EXPECT_TRUE(Listing(dir_).empty());
}

TEST_F(ProtectedFolder, AFileThatTakesNoWritesGivesTheCreateErrorAndStaysAsItWas) {
    WriteBytes(Ini(), kOld);
    {
        const Immutable file(Ini(), Scratch());
        REQUIRE_FLAG(file);
        ExpectCreateError();
    }
    EXPECT_EQ(ReadBytes(Ini()), kOld);
    // Neither our temporary file nor one of the system's own is left behind.
    EXPECT_EQ(Listing(dir_), std::vector<fs::path>{"Mareto.ini"});
}

// A save that was cut short left its temporary file; the next one removes or reuses it, with
// or without a settings file, and its content never leaks into the settings.
TEST_F(ProtectedFolder, AnInterruptedSavesTemporaryFileGoesWithTheNextSave) {
    for (const bool withFile : {true, false}) {
        SCOPED_TRACE(withFile ? "with a settings file" : "without one");
        fs::remove(Ini());
        if (withFile) WriteBytes(Ini(), kOld);
        WriteBytes(Stray(), "half a file");
        settings::WriteDialogSettings(Ini(), 200, 2, 5);
        // A new file gets the keys in the order the writer sets them.
        EXPECT_EQ(ReadBytes(Ini()), withFile ? kNew : kNewFile);
        EXPECT_EQ(Listing(dir_), std::vector<fs::path>{"Mareto.ini"});
    }
}

// A second name of the file (a hard link) still shows the saved content: a rename would have
// left it behind with the old one.
TEST_F(ProtectedFolder, ASecondNameOfTheFileSeesTheSave) {
    WriteBytes(Ini(), kOld);
    const fs::path other = dir_ / "other name.ini";
    ASSERT_TRUE(::CreateHardLinkW(other.c_str(), Ini().c_str(), nullptr));
    settings::WriteDialogSettings(Ini(), 200, 2, 5);
    EXPECT_EQ(ReadBytes(Ini()), kNew);
    EXPECT_EQ(ReadBytes(other), kNew);
}

TEST_F(ProtectedFolder, TheFileKeepsItsAttributes) {
    WriteBytes(Ini(), kOld);
    const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(::SetFileAttributesW(Ini().c_str(), attributes));
    // Wine keeps them in extended attributes, which tmpfs (the test guest's) does not take.
    if (::GetFileAttributesW(Ini().c_str()) != attributes)
        GTEST_SKIP() << "this file system keeps no attributes";
    settings::WriteDialogSettings(Ini(), 200, 2, 5);
    EXPECT_EQ(ReadBytes(Ini()), kNew);
    EXPECT_EQ(::GetFileAttributesW(Ini().c_str()), attributes);
    EXPECT_EQ(Listing(dir_), std::vector<fs::path>{"Mareto.ini"});
}

}  // namespace
