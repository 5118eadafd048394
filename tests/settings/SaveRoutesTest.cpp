// The in-memory build's saves take the same routes as the Win32 half's: through a temporary
// file that keeps the old file's permissions, or in place where the folder takes no new files
// or a rename would cut a link; an interrupted save's temporary file goes with the next one.
// The immutable flag needs root and a file system that has it; elsewhere those cases skip.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../common/FileBytes.h"
#include "../common/TempDir.h"
#include "base/Errors.h"
#include "platform/FileIO.h"
#include "platform/memory/InMemory.h"
#include "settings/Settings.h"

namespace fs = std::filesystem;

namespace {

using testutil::Listing;
using testutil::ReadBytes;
using testutil::WriteBytes;

// The immutable flag on a file or folder for the object's life.
class Immutable {
public:
    explicit Immutable(const fs::path& p) : path_(p) { set_ = Chattr("+i"); }
    ~Immutable() {
        if (set_) (void)Chattr("-i");
    }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    [[nodiscard]] bool Set() const { return set_; }

private:
    [[nodiscard]] bool Chattr(const char* flag) const {
        const std::string command =
            std::string("chattr ") + flag + " '" + path_.string() + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }
    fs::path path_;
    bool set_ = false;
};

class SaveRoutes : public ::testing::Test {
protected:
    [[nodiscard]] const fs::path& Dir() const { return dir_.Path(); }
    [[nodiscard]] fs::path Ini() const { return Dir() / "Mareto.ini"; }

    testutil::TempDir dir_;
};

#define REQUIRE_FLAG(lock) \
    if (!(lock).Set())     \
    GTEST_SKIP() << "cannot set the immutable flag here (needs root and a file system that has it)"

TEST_F(SaveRoutes, FolderWithoutNewFilesIsWrittenInPlace) {
    WriteBytes(Ini(), "old");
    const Immutable folder(Dir());
    REQUIRE_FLAG(folder);
    plat::ReplaceFileAtomically(Ini(), "new content");
    EXPECT_EQ(ReadBytes(Ini()), "new content");
    EXPECT_EQ(Listing(Dir()), std::vector<fs::path>{"Mareto.ini"});
}

TEST_F(SaveRoutes, FileWithoutWritesRaisesAndStays) {
    WriteBytes(Ini(), "old");
    {
        const Immutable file(Ini());
        REQUIRE_FLAG(file);
        EXPECT_THROW(plat::ReplaceFileAtomically(Ini(), "new"), plat::EFCreateError);
    }
    EXPECT_EQ(ReadBytes(Ini()), "old");
    EXPECT_EQ(Listing(Dir()), std::vector<fs::path>{"Mareto.ini"});
}

TEST_F(SaveRoutes, PermissionsLinksAndLeftoversAreTakenCareOf) {
    WriteBytes(Ini(), "old");
    ASSERT_EQ(::chmod(Ini().c_str(), 0604), 0);
    WriteBytes(Dir() / "Mareto.ini.saving.tmp", "half a file");
    plat::ReplaceFileAtomically(Ini(), "new");
    struct stat st {};
    ASSERT_EQ(::stat(Ini().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(Listing(Dir()), std::vector<fs::path>{"Mareto.ini"});

    fs::create_hard_link(Ini(), Dir() / "hard.ini");
    fs::create_symlink("Mareto.ini", Dir() / "soft.ini");
    plat::ReplaceFileAtomically(Dir() / "hard.ini", "through the hard link");
    EXPECT_EQ(ReadBytes(Ini()), "through the hard link");
    plat::ReplaceFileAtomically(Dir() / "soft.ini", "through the symbolic link");
    EXPECT_EQ(ReadBytes(Ini()), "through the symbolic link");
    EXPECT_TRUE(fs::is_symlink(Dir() / "soft.ini"));
    EXPECT_EQ(fs::hard_link_count(Ini()), 2u);
}

// Where the dialog's save goes, and what every reader then takes: the file beside the saver
// while the user may write it, the user's own copy once the system refuses it.
class UserCopy : public SaveRoutes {
protected:
    [[nodiscard]] fs::path SaverDir() const { return Dir() / "saver"; }
    [[nodiscard]] fs::path UserDir() const { return Dir() / "user" / "Mareto"; }
    [[nodiscard]] settings::SettingsFiles Files() const {
        return settings::SettingsFilesFor(SaverDir() / "Mareto64.scr", UserDir());
    }
    void SetUp() override {
        fs::create_directories(SaverDir());
        fs::create_directories(Dir() / "user");
    }
    // Saves speed 250, one train, mask 5; returns the file written.
    [[nodiscard]] fs::path Save() const { return settings::SaveDialogSettings(Files(), 250, 1, 5); }
};

const std::string kAdministrators = "[Scrsrv_Main]\r\nAddition=20\r\n[Other]\r\nKept=1\r\n";
const std::string kSavedOverAdministrators =
    "[Scrsrv_Main]\r\nAddition=250\r\nFormation=1\r\n\r\n[Other]\r\nKept=1\r\n\r\n"
    "[Scrsrv_Mareto]\r\nTrain=5\r\n\r\n";
const std::string kSavedFresh =
    "[Scrsrv_Main]\r\nAddition=250\r\nFormation=1\r\n\r\n[Scrsrv_Mareto]\r\nTrain=5\r\n\r\n";

TEST_F(UserCopy, NamesFollowTheSaverAndTheBesideFileServesWhileWritable) {
    const settings::SettingsFiles files = Files();
    EXPECT_EQ(files.Beside, SaverDir() / "Mareto64.ini");
    EXPECT_EQ(files.PerUser, UserDir() / "Mareto64.ini");
    EXPECT_FALSE(settings::SettingsFilesFor(SaverDir() / "Mareto64.scr", std::nullopt).PerUser);

    WriteBytes(files.Beside, kAdministrators);
    EXPECT_EQ(settings::ReadPathOf(files), files.Beside);
    EXPECT_EQ(Save(), files.Beside);
    EXPECT_EQ(ReadBytes(files.Beside), kSavedOverAdministrators);
    EXPECT_FALSE(fs::exists(UserDir()));
}

TEST_F(UserCopy, ARefusedSaveGoesToTheUsersCopyWhichEveryReaderThenTakes) {
    struct Case {
        const char* name;
        bool administratorsFile;
        const std::string& expected;
    };
    for (const Case& c : {Case{"the administrator's file, protected", true, kSavedOverAdministrators},
                          Case{"no file and a folder that takes none", false, kSavedFresh}}) {
        SCOPED_TRACE(c.name);
        const settings::SettingsFiles files = Files();
        fs::remove_all(UserDir());
        fs::remove(files.Beside);
        if (c.administratorsFile) WriteBytes(files.Beside, kAdministrators);
        {
            const Immutable folder(SaverDir());
            REQUIRE_FLAG(folder);
            std::optional<Immutable> file;
            if (c.administratorsFile) file.emplace(files.Beside);
            EXPECT_EQ(Save(), *files.PerUser);
        }
        EXPECT_EQ(ReadBytes(*files.PerUser), c.expected);
        if (c.administratorsFile) {
            EXPECT_EQ(ReadBytes(files.Beside), kAdministrators);
        } else {
            EXPECT_FALSE(fs::exists(files.Beside));
        }
        EXPECT_EQ(settings::ReadPathOf(files), *files.PerUser);
        const settings::Values v = settings::ReadEngineSettings(settings::ReadPathOf(files));
        EXPECT_EQ(v.MaxSpeed, 250);
        EXPECT_EQ(v.TrainMask, 5);

        // Once the user has a copy, it takes the next save even where the folder is writable,
        // so that what the dialog stored is what the saver reads.
        EXPECT_EQ(settings::SaveDialogSettings(files, 30, 2, 1), *files.PerUser);
        EXPECT_EQ(settings::ReadEngineSettings(settings::ReadPathOf(files)).MaxSpeed, 30);
        if (c.administratorsFile) {
            EXPECT_EQ(ReadBytes(files.Beside), kAdministrators);
        }
    }
}

TEST_F(UserCopy, ASaveRefusedEverywhereIsReported) {
    const settings::SettingsFiles files = Files();
    const Immutable folder(SaverDir());
    REQUIRE_FLAG(folder);
    const Immutable user(Dir() / "user");  // the user's folder cannot be made either
    REQUIRE_FLAG(user);
    EXPECT_THAT([&] { (void)Save(); }, ::testing::ThrowsMessage<plat::EFCreateError>(::testing::HasSubstr(
                                           "\"" + plat::PathText(*files.PerUser) + "\"")));
    const settings::SettingsFiles nowhere =
        settings::SettingsFilesFor(SaverDir() / "Mareto64.scr", std::nullopt);
    EXPECT_THROW((void)settings::SaveDialogSettings(nowhere, 250, 1, 5), plat::EFCreateRefused);
    EXPECT_FALSE(fs::exists(files.Beside));
    EXPECT_FALSE(fs::exists(UserDir()));
}

// A copy that is there but cannot be opened (here a link that leads round in a circle) is passed
// over for the file beside the saver, silently; so is a folder of the copy's name.
TEST_F(UserCopy, ACopyOutOfReachIsPassedOverForTheFileBeside) {
    const settings::SettingsFiles files = Files();
    WriteBytes(files.Beside, kAdministrators);
    fs::create_directories(UserDir());
    fs::create_symlink(files.PerUser->filename(), *files.PerUser);
    EXPECT_EQ(settings::ReadPathOf(files), files.Beside);
    EXPECT_EQ(settings::ReadEngineSettings(settings::ReadPathOf(files)).MaxSpeed, 20);
    fs::remove(*files.PerUser);
    fs::create_directory(*files.PerUser);
    EXPECT_EQ(settings::ReadPathOf(files), files.Beside);
}

TEST_F(UserCopy, TheRunningSaversFilesComeFromItsModuleAndTheUsersFolder) {
    plat::mem::SetModuleFileName(SaverDir() / "Mareto64.scr");
    plat::mem::SetUserSettingsFolder(UserDir());
    EXPECT_EQ(settings::SettingsPath(), SaverDir() / "Mareto64.ini");
    fs::create_directories(UserDir());
    WriteBytes(UserDir() / "Mareto64.ini", kSavedFresh);
    EXPECT_EQ(settings::SettingsPath(), UserDir() / "Mareto64.ini");
    plat::mem::SetUserSettingsFolder(std::nullopt);
    plat::mem::SetModuleFileName({});
}

}  // namespace
