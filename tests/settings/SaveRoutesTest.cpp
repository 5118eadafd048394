// The in-memory build's saves take the same routes as the Win32 half's: through a temporary
// file that keeps the old file's permissions, or in place where the folder takes no new files
// or a rename would cut a link; an interrupted save's temporary file goes with the next one.
// The immutable flag needs root and a file system that has it; elsewhere those cases skip.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../common/FileBytes.h"
#include "../common/TempDir.h"
#include "platform/Errors.h"
#include "platform/FileIO.h"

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

}  // namespace
