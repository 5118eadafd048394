// The settings file against the real Win32 file system, under Wine: the module path in its
// long form, a folder named in Japanese, and saves and loads that the system refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../common/FileBytes.h"
#include "../common/TempDir.h"
#include "../common/FileFaults.h"
#include "base/Errors.h"
#include "platform/FileIO.h"
#include "settings/Settings.h"

namespace fs = std::filesystem;

namespace {

constexpr const wchar_t* kChildOutput = L"MARETO_WINSETTINGS_CHILD_OUT";

using ::testing::AllOf;
using ::testing::Gt;
using ::testing::SizeIs;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;
using testutil::Listing;
using testutil::ReadBytes;
using testutil::TempDir;
using testutil::WriteBytes;

std::wstring ShortPath(const fs::path& p) {
    const DWORD n = ::GetShortPathNameW(p.c_str(), nullptr, 0);
    std::wstring s(n, L'\0');
    s.resize(::GetShortPathNameW(p.c_str(), s.data(), n));
    return s;
}

// Runs this test program as exe (a copy somewhere else) with only the child test selected.
DWORD RunChild(const std::wstring& exe, const fs::path& output) {
    ::SetEnvironmentVariableW(kChildOutput, output.c_str());
    std::wstring cmd = L"\"" + exe + L"\" --gtest_filter=WinSettingsChild.ReportModuleAndSave";
    // The child's own test report would read like ours; send it nowhere.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE nul = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                     OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nul;
    si.hStdOutput = nul;
    si.hStdError = nul;
    PROCESS_INFORMATION pi{};
    const BOOL ok =
        ::CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    ::SetEnvironmentVariableW(kChildOutput, nullptr);
    ::CloseHandle(nul);
    if (!ok) return 0xFFFFFFFF;
    ::WaitForSingleObject(pi.hProcess, 120000);
    DWORD code = 0xFFFFFFFE;
    ::GetExitCodeProcess(pi.hProcess, &code);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return code;
}

// In the child: reports its module and settings paths and does a write and a read pass there.
TEST(WinSettingsChild, ReportModuleAndSave) {
    wchar_t out[MAX_PATH * 4];
    if (::GetEnvironmentVariableW(kChildOutput, out, MAX_PATH * 4) == 0)
        GTEST_SKIP() << "run by the parent test";
    const fs::path ini = settings::SettingsPath();
    settings::WriteDialogSettings(ini, 150, 3, 5);
    const settings::Values v = settings::ReadEngineSettings(ini);
    std::ofstream(fs::path(out), std::ios::binary)
        << plat::PathText(plat::ModuleFileName()) << "\n"
        << plat::PathText(ini) << "\n"
        << v.MaxSpeed << " " << v.Formation << " " << v.TrainMask << "\n";
}

TEST(WinSettings, ModuleFileNameIsThisProgramsLongPath) {
    const fs::path module = plat::ModuleFileName();
    EXPECT_TRUE(module.is_absolute());
    EXPECT_EQ(module.filename(), fs::path(L"winsettings_test.exe"));
    EXPECT_TRUE(fs::exists(module));
    EXPECT_EQ(settings::SettingsPath(), module.parent_path() / L"winsettings_test.ini");
}

// Started by its 8.3 name from a folder named in Japanese, a copy of this program finds its
// settings beside itself under the long names and writes and reads them there.
TEST(WinSettings, JapaneseFolderStartedByShortNameUsesLongPath) {
    TempDir dir(L"マレト 設定テスト フォルダ");
    const fs::path exe = dir.Path() / L"まれと スクリーンセーバ.scr";
    ASSERT_TRUE(::CopyFileW(plat::ModuleFileName().c_str(), exe.c_str(), FALSE));
    const std::wstring shortExe = ShortPath(exe);
    ASSERT_FALSE(shortExe.empty());
    EXPECT_NE(shortExe, exe.native()) << "no 8.3 name to start by";
    const fs::path report = dir.Path() / L"report.txt";

    ASSERT_EQ(RunChild(shortExe, report), 0u);

    const fs::path ini = dir.Path() / L"まれと スクリーンセーバ.ini";
    std::istringstream lines(ReadBytes(report));
    std::string moduleLine, iniLine, values;
    std::getline(lines, moduleLine);
    std::getline(lines, iniLine);
    std::getline(lines, values);
    EXPECT_EQ(moduleLine, plat::PathText(exe));
    EXPECT_EQ(iniLine, plat::PathText(ini));
    EXPECT_EQ(values, "150 3 5");
    EXPECT_EQ(ReadBytes(ini),
              "[Scrsrv_Main]\r\nAddition=150\r\nFormation=3\r\n\r\n[Scrsrv_Mareto]\r\nTrain=5\r\n\r\n");
}

const std::string kOldBytes = "[Scrsrv_Main]\r\nFormation=2\r\n; mine\r\n";

// The start of the message for a file the system refused, before its reason.
std::string Refused(const char* what, const fs::path& ini) {
    return std::string("Cannot ") + what + " file \"" + plat::PathText(ini) + "\". ";
}

// A save stopped by the user's read-only attribute or a file in use is not the system's
// refusal of our rights: no copy of the user's may take over then.
void ExpectNotRefused(const fs::path& ini) {
    try {
        settings::WriteDialogSettings(ini, 100, 1, 1);
        ADD_FAILURE() << "the save went through";
    } catch (const plat::EFCreateRefused& e) {
        ADD_FAILURE() << "taken for a refusal: " << e.what();
    } catch (const plat::EFCreateError&) {
    }
}

TEST(WinSettings, ReadOnlyFileIsNotReplaced) {
    TempDir dir(L"readonly");
    const fs::path ini = dir.Path() / L"Mareto.ini";
    WriteBytes(ini, kOldBytes);
    ASSERT_TRUE(::SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_READONLY));
    // The rights Windows gives on a file in the user's own folder; Wine's, made from the Unix
    // mode, deny writing a read-only file outright.
    const testutil::ReportedRights rights(ini, testutil::kUsersOwnFile);
    ASSERT_TRUE(rights.Set());

    // Reading a read-only file is fine.
    EXPECT_EQ(settings::ReadEngineSettings(ini).Formation, 2);
    const std::string start = Refused("create", ini);
    EXPECT_THAT([&] { settings::WriteDialogSettings(ini, 100, 1, 131055); },
                ThrowsMessage<plat::EFCreateError>(AllOf(StartsWith(start), SizeIs(Gt(start.size() + 1)))))
        << "and the system's reason after the path";
    ExpectNotRefused(ini);
    EXPECT_EQ(ReadBytes(ini), kOldBytes);
    EXPECT_EQ(Listing(dir.Path()), std::vector<fs::path>{L"Mareto.ini"}) << "temporary file left behind";
}

struct LockCase {
    const char* Name;
    DWORD Access;
    DWORD Share;
    bool ReadFails;  // else the load works and the save fails
};

class WinSettingsLock : public ::testing::TestWithParam<LockCase> {};

TEST_P(WinSettingsLock, LockedFileRaisesAndStaysUnchanged) {
    const auto& c = GetParam();
    TempDir dir(std::string("lock-") + c.Name);
    const fs::path ini = dir.Path() / L"Mareto.ini";
    WriteBytes(ini, kOldBytes);
    const HANDLE other =
        ::CreateFileW(ini.c_str(), c.Access, c.Share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);

    if (c.ReadFails) {
        EXPECT_THAT([&] { (void)settings::ReadDialogSettings(ini, true); },
                    ThrowsMessage<plat::EFOpenError>(StartsWith(Refused("open", ini))));
        EXPECT_THROW(settings::WriteDialogSettings(ini, 100, 1, 1), plat::EFOpenError);
    } else {
        EXPECT_EQ(settings::ReadDialogSettings(ini, true).Formation, 2);
        EXPECT_THAT([&] { settings::WriteDialogSettings(ini, 100, 1, 1); },
                    ThrowsMessage<plat::EFCreateError>(StartsWith(Refused("create", ini))));
        ExpectNotRefused(ini);
    }
    ::CloseHandle(other);
    EXPECT_EQ(ReadBytes(ini), kOldBytes);
    EXPECT_EQ(Listing(dir.Path()), std::vector<fs::path>{L"Mareto.ini"}) << "temporary file left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Handles, WinSettingsLock,
    ::testing::Values(LockCase{"Exclusive", GENERIC_READ, 0, true},
                      LockCase{"OtherWriter", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
                      LockCase{"OpenWithoutDeleteSharing", GENERIC_READ, FILE_SHARE_READ, false}),
    [](const auto& param) { return std::string(param.param.Name); });

TEST(WinSettings, SaveReplacesAndKeepsOtherSections) {
    TempDir dir(L"save");
    const fs::path ini = dir.Path() / L"Mareto.ini";
    WriteBytes(ini, "[Other]\nA=1\n[Scrsrv_Main]\nFormation=9\n");
    settings::WriteDialogSettings(ini, 200, 4, -1);
    EXPECT_EQ(ReadBytes(ini),
              "[Other]\r\nA=1\r\n\r\n[Scrsrv_Main]\r\nFormation=4\r\nAddition=200\r\n\r\n"
              "[Scrsrv_Mareto]\r\nTrain=131055\r\n\r\n");
    EXPECT_EQ(Listing(dir.Path()), std::vector<fs::path>{L"Mareto.ini"});
}

TEST(WinSettings, MissingFolderGivesDefaultsAndCreateError) {
    TempDir dir(L"missing");
    const fs::path ini = dir.Path() / L"no such folder" / L"Mareto.ini";
    EXPECT_EQ(settings::ReadEngineSettings(ini).MaxSpeed, 100);
    EXPECT_THROW(settings::WriteDialogSettings(ini, 100, 1, 1), plat::EFCreateError);
}

}  // namespace
