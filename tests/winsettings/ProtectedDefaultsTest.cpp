// Defaults an administrator protects beside the saver, and a user's copy out of reach, under
// Wine, with the system's answers that Wine cannot give from stand-ins (FileFaults.h).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "../common/FileBytes.h"
#include "../common/HostShell.h"
#include "../common/FileFaults.h"
#include "base/Errors.h"
#include "platform/FileIO.h"
#include "settings/Settings.h"

namespace fs = std::filesystem;

namespace {

using testutil::ReadBytes;
using testutil::WriteBytes;

fs::path TestRoot() {
    return fs::path(MARETO_BINARY_DIR) / "tests" / "winsettings" / "protected";
}

// A saver's folder and a user's settings folder, each the test's own.
class ProtectedDefaults : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        dir_ = TestRoot() / (L"defaults-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                             std::to_wstring(++counter));
        fs::remove_all(dir_);
        fs::create_directories(SaverDir());
        fs::create_directories(dir_ / "user");
    }
    void TearDown() override {
        ::SetFileAttributesW(Files().Beside.c_str(), FILE_ATTRIBUTE_NORMAL);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    [[nodiscard]] fs::path SaverDir() const { return dir_ / "saver"; }
    [[nodiscard]] settings::SettingsFiles Files() const {
        return settings::SettingsFilesFor(SaverDir() / "Mareto64.scr", dir_ / "user" / "Mareto");
    }

    fs::path dir_;
};

const std::string kAdministrators = "[Scrsrv_Main]\r\nAddition=20\r\n[Other]\r\nKept=1\r\n";
const std::string kSavedOverAdministrators =
    "[Scrsrv_Main]\r\nAddition=250\r\nFormation=1\r\n\r\n[Other]\r\nKept=1\r\n\r\n"
    "[Scrsrv_Mareto]\r\nTrain=5\r\n\r\n";

struct ReadOnlyCase {
    const char* Name;
    const wchar_t* Rights;  // the file's security descriptor, in SDDL
    bool FolderRefused;     // the saver's folder takes no new files
    bool ToUsersCopy;       // else the error box, and nothing written anywhere
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) {
    *os << c.Name;
}

class ReadOnlyDefaults : public ProtectedDefaults, public ::testing::WithParamInterface<ReadOnlyCase> {};

// A read-only file beside the saver: the user's own protection when they may lift the attribute
// and write the file then (the error box, as for any read-only file), the administrator's when
// they may not (the user's copy takes the save, as in a folder refused).
TEST_P(ReadOnlyDefaults, OkSavesTheUsersCopyOnlyWhereTheUserMayNotLiftTheProtection) {
    const ReadOnlyCase& c = GetParam();
    const settings::SettingsFiles files = Files();
    WriteBytes(files.Beside, kAdministrators);
    ASSERT_TRUE(::SetFileAttributesW(files.Beside.c_str(), FILE_ATTRIBUTE_READONLY));
    const testutil::ReportedRights rights(files.Beside, c.Rights);
    ASSERT_TRUE(rights.Set());
    std::optional<testutil::Immutable> folder;
    if (c.FolderRefused) {
        folder.emplace(SaverDir(), TestRoot() / "host");
        REQUIRE_FLAG(*folder);
    }
    if (c.ToUsersCopy) {
        EXPECT_EQ(settings::SaveDialogSettings(files, 250, 1, 5), *files.PerUser);
        EXPECT_EQ(ReadBytes(*files.PerUser), kSavedOverAdministrators);
        EXPECT_EQ(settings::ReadPathOf(files), *files.PerUser);
    } else {
        try {
            (void)settings::SaveDialogSettings(files, 250, 1, 5);
            ADD_FAILURE() << "the save went through";
        } catch (const plat::EFCreateRefused& e) {
            ADD_FAILURE() << "taken for the system's refusal: " << e.what();
        } catch (const plat::EFCreateError& e) {
            EXPECT_THAT(e.what(), ::testing::StartsWith("Cannot create file \"" + plat::PathText(files.Beside)));
        }
        EXPECT_FALSE(fs::exists(*files.PerUser));
    }
    EXPECT_EQ(ReadBytes(files.Beside), kAdministrators);
    EXPECT_EQ(::GetFileAttributesW(files.Beside.c_str()) & FILE_ATTRIBUTE_READONLY,
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

// Owner and group the administrators, as for a file an administrator made; FR read, FA all,
// 0x120189 read and the right to change attributes.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReadOnlyDefaults,
    ::testing::Values(
        ReadOnlyCase{"TheAdministratorsInARefusedFolder", L"O:BAG:BAD:(A;;FR;;;WD)", true, true},
        ReadOnlyCase{"AttributeLiftableButNoRightToWrite", L"O:BAG:BAD:(A;;0x120189;;;WD)", false, true},
        ReadOnlyCase{"TheUsersOwnInAWritableFolder", testutil::kUsersOwnFile, false, false}),
    [](const auto& p) { return std::string(p.param.Name); });

struct UnreachableCase {
    const char* Name;
    DWORD Error;  // what an open of the user's copy gets
    bool Taken;   // the copy is still the one read
};

void PrintTo(const UnreachableCase& c, std::ostream* os) {
    *os << c.Name;
}

class UnreachableCopy : public ProtectedDefaults, public ::testing::WithParamInterface<UnreachableCase> {};

// A copy that is there but cannot be reached is not taken for one that can: every reader falls
// back to the file beside the saver, without an error. A copy that another program holds for a
// moment is still the user's.
TEST_P(UnreachableCopy, TheReadersFallBackToTheFileBesideTheSaver) {
    const UnreachableCase& c = GetParam();
    const settings::SettingsFiles files = Files();
    WriteBytes(files.Beside, kAdministrators);
    fs::create_directories(files.PerUser->parent_path());
    WriteBytes(*files.PerUser, "[Scrsrv_Main]\r\nAddition=250\r\n");
    const testutil::UnreachableFile unreachable(*files.PerUser, c.Error);
    ASSERT_TRUE(unreachable.Set());
    EXPECT_EQ(settings::ReadPathOf(files), c.Taken ? *files.PerUser : files.Beside);
    if (!c.Taken) {
        EXPECT_EQ(settings::ReadEngineSettings(settings::ReadPathOf(files)).MaxSpeed, 20);
        EXPECT_EQ(settings::ReadDialogSettings(settings::ReadPathOf(files), true).MaxSpeed, 20);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UnreachableCopy,
    ::testing::Values(UnreachableCase{"NetworkPathGone", ERROR_BAD_NETPATH, false},
                      UnreachableCase{"NetworkUnreachable", ERROR_NETWORK_UNREACHABLE, false},
                      UnreachableCase{"AccessDenied", ERROR_ACCESS_DENIED, false},
                      UnreachableCase{"HeldBySaveUnderWay", ERROR_SHARING_VIOLATION, true}),
    [](const auto& p) { return std::string(p.param.Name); });

}  // namespace
