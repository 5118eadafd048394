// Saving the settings file where the system allows less than everything, under Wine. Linux's
// immutable flag stands in for Windows permissions: on a folder it forbids creating (and
// deleting) files in it while the files inside stay writable, as System32 is for most users;
// on a file it forbids writing it. Setting the flag needs root; elsewhere these tests skip.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../common/FileBytes.h"
#include "platform/Errors.h"
#include "platform/FileIO.h"
#include "settings/Settings.h"

namespace fs = std::filesystem;

namespace {

using ::testing::StartsWith;
using ::testing::ThrowsMessage;
using testutil::Listing;
using testutil::ReadBytes;
using testutil::WriteBytes;

// Every folder of these tests lies below this one, so that the clean-up test of ctest can
// clear the flags and remove whatever a crashed run left.
fs::path TestRoot() {
    return fs::path(MARETO_BINARY_DIR) / "tests" / "winsettings" / "protected";
}

// The Linux path of a path on Wine's Z: drive, which maps the host's root.
std::string HostPath(const fs::path& p) {
    std::string s = p.generic_string();
    if (s.size() < 2 || (s[0] != 'Z' && s[0] != 'z') || s[1] != ':')
        throw std::runtime_error("not on Z: " + s);
    return s.substr(2);
}

std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command on the Linux host. Wine starts Linux programs but cannot wait for them,
// so the script reports its exit status through a marker file, which this polls for.
std::optional<int> RunOnHost(const std::string& command) {
    static int counter = 0;
    const fs::path dir = TestRoot() / "host";
    fs::create_directories(dir);
    const std::string stem = std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++counter);
    const fs::path script = dir / (stem + ".sh");
    const fs::path marker = dir / (stem + ".status");
    const std::string hostMarker = HostPath(marker);
    WriteBytes(script, command + " >/dev/null 2>&1\necho $? > " + Quoted(hostMarker + ".part") + "\nmv " +
                           Quoted(hostMarker + ".part") + " " + Quoted(hostMarker) + "\n");
    std::wstring line = L"/bin/sh \"" + fs::path(HostPath(script)).wstring() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        return std::nullopt;
    }
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    std::optional<int> status;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(marker)) {
            status = std::stoi(ReadBytes(marker));
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::error_code ec;
    fs::remove(script, ec);
    fs::remove(marker, ec);
    return status;
}

// The immutable flag on a file or folder for the object's life.
class Immutable {
public:
    explicit Immutable(const fs::path& p) : host_(HostPath(p)) {
        set_ = RunOnHost("chattr +i " + Quoted(host_)) == 0;
    }
    ~Immutable() {
        if (set_) (void)RunOnHost("chattr -i " + Quoted(host_));
    }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    [[nodiscard]] bool Set() const { return set_; }

private:
    std::string host_;
    bool set_ = false;
};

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

    // Saves with the dialog's write pass and expects the file-create error naming the file.
    void ExpectCreateError() const {
        EXPECT_THAT([&] { settings::WriteDialogSettings(Ini(), 200, 2, 5); },
                    ThrowsMessage<plat::EFCreateError>(
                        StartsWith("Cannot create file \"" + plat::PathText(Ini()) + "\". ")));
    }

    fs::path dir_;
};

const std::string kOld = "[Scrsrv_Main]\r\nFormation=1\r\n; kept until a save\r\n";
const std::string kNew =
    "[Scrsrv_Main]\r\nFormation=2\r\nAddition=200\r\n\r\n[Scrsrv_Mareto]\r\nTrain=5\r\n\r\n";

const std::string kNewFile =
    "[Scrsrv_Main]\r\nAddition=200\r\nFormation=2\r\n\r\n[Scrsrv_Mareto]\r\nTrain=5\r\n\r\n";

#define REQUIRE_FLAG(lock) \
    if (!(lock).Set())     \
    GTEST_SKIP() << "cannot set the immutable flag here (needs root and a file system that has it)"

TEST_F(ProtectedFolder, AFolderThatTakesNoNewFilesGetsItsFileRewrittenInPlace) {
    WriteBytes(Ini(), kOld);
    const Immutable folder(dir_);
    REQUIRE_FLAG(folder);
    settings::WriteDialogSettings(Ini(), 200, 2, 5);
    EXPECT_EQ(ReadBytes(Ini()), kNew);
    EXPECT_EQ(Listing(dir_), std::vector<fs::path>{"Mareto.ini"});
}

TEST_F(ProtectedFolder, AFolderThatTakesNoNewFilesAndHasNoFileGivesTheCreateError) {
    const Immutable folder(dir_);
    REQUIRE_FLAG(folder);
    ExpectCreateError();
    EXPECT_TRUE(Listing(dir_).empty());
}

TEST_F(ProtectedFolder, AFileThatTakesNoWritesGivesTheCreateErrorAndStaysAsItWas) {
    WriteBytes(Ini(), kOld);
    {
        const Immutable file(Ini());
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
    if (::GetFileAttributesW(Ini().c_str()) != attributes) GTEST_SKIP() << "this file system keeps no attributes";
    settings::WriteDialogSettings(Ini(), 200, 2, 5);
    EXPECT_EQ(ReadBytes(Ini()), kNew);
    EXPECT_EQ(::GetFileAttributesW(Ini().c_str()), attributes);
    EXPECT_EQ(Listing(dir_), std::vector<fs::path>{"Mareto.ini"});
}

}  // namespace
