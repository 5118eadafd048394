#pragma once
// Shell commands on the Linux host, from a test running under Wine, for what Windows would
// do with permissions: Linux's immutable flag stands in for them. On a folder it forbids
// creating (and deleting) files in it while the files inside stay writable, as System32 is
// for most users; on a file it forbids writing it, as an administrator's file there is.
// Setting the flag needs root and a file system that has it.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "FileBytes.h"

namespace testutil {

// The Linux path of a path on Wine's Z: drive, which maps the host's root.
inline std::string HostPath(const std::filesystem::path& p) {
    std::string s = p.generic_string();
    if (s.size() < 2 || (s[0] != 'Z' && s[0] != 'z') || s[1] != ':')
        throw std::runtime_error("not on Z: " + s);
    return s.substr(2);
}

inline std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command on the host, its script kept in scratch (on Z:). Wine starts Linux
// programs but cannot wait for them, so the script reports its exit status through a marker
// file, which this polls for.
inline std::optional<int> RunOnHost(const std::string& command, const std::filesystem::path& scratch) {
    namespace fs = std::filesystem;
    static int counter = 0;
    fs::create_directories(scratch);
    const std::string stem = std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++counter);
    const fs::path script = scratch / (stem + ".sh");
    const fs::path marker = scratch / (stem + ".status");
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
    Immutable(const std::filesystem::path& p, std::filesystem::path scratch)
        : host_(HostPath(p)), scratch_(std::move(scratch)) {
        set_ = RunOnHost("chattr +i " + Quoted(host_), scratch_) == 0;
    }
    ~Immutable() {
        if (set_) (void)RunOnHost("chattr -i " + Quoted(host_), scratch_);
    }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    [[nodiscard]] bool Set() const { return set_; }

private:
    std::string host_;
    std::filesystem::path scratch_;
    bool set_ = false;
};

}  // namespace testutil

#define REQUIRE_FLAG(lock) \
    if (!(lock).Set())     \
    GTEST_SKIP() << "cannot set the immutable flag here (needs root and a file system that has it)"
