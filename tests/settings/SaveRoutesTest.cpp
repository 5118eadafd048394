// The in-memory build's saves take the same routes as the Win32 half's: through a temporary
// file that keeps the old file's permissions, or in place where the folder takes no new files
// or a rename would cut a link; an interrupted save's temporary file goes with the next one.
// The immutable flag needs root and a file system that has it; elsewhere those cases skip.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/FileIO.h"

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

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
    void SetUp() override {
        static int counter = 0;
        dir_ = fs::temp_directory_path() /
               ("mareto-save-routes-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    [[nodiscard]] fs::path Ini() const { return dir_ / "Mareto.ini"; }

    fs::path dir_;
};

#define REQUIRE_FLAG(lock) \
    if (!(lock).Set())     \
    GTEST_SKIP() << "cannot set the immutable flag here (needs root and a file system that has it)"

TEST_F(SaveRoutes, FolderWithoutNewFilesIsWrittenInPlace) {
    WriteBytes(Ini(), "old");
    const Immutable folder(dir_);
    REQUIRE_FLAG(folder);
    plat::ReplaceFileAtomically(Ini(), "new content");
    EXPECT_EQ(ReadBytes(Ini()), "new content");
    EXPECT_EQ(Listing(dir_), std::vector<std::string>{"Mareto.ini"});
}

TEST_F(SaveRoutes, FileWithoutWritesRaisesAndStays) {
    WriteBytes(Ini(), "old");
    {
        const Immutable file(Ini());
        REQUIRE_FLAG(file);
        EXPECT_THROW(plat::ReplaceFileAtomically(Ini(), "new"), plat::EFCreateError);
    }
    EXPECT_EQ(ReadBytes(Ini()), "old");
    EXPECT_EQ(Listing(dir_), std::vector<std::string>{"Mareto.ini"});
}

TEST_F(SaveRoutes, PermissionsLinksAndLeftoversAreTakenCareOf) {
    WriteBytes(Ini(), "old");
    ASSERT_EQ(::chmod(Ini().c_str(), 0604), 0);
    WriteBytes(dir_ / "Mareto.ini.saving.tmp", "half a file");
    plat::ReplaceFileAtomically(Ini(), "new");
    struct stat st {};
    ASSERT_EQ(::stat(Ini().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(Listing(dir_), std::vector<std::string>{"Mareto.ini"});

    fs::create_hard_link(Ini(), dir_ / "hard.ini");
    fs::create_symlink("Mareto.ini", dir_ / "soft.ini");
    plat::ReplaceFileAtomically(dir_ / "hard.ini", "through the hard link");
    EXPECT_EQ(ReadBytes(Ini()), "through the hard link");
    plat::ReplaceFileAtomically(dir_ / "soft.ini", "through the symbolic link");
    EXPECT_EQ(ReadBytes(Ini()), "through the symbolic link");
    EXPECT_TRUE(fs::is_symlink(dir_ / "soft.ini"));
    EXPECT_EQ(fs::hard_link_count(Ini()), 2u);
}

}  // namespace
