#pragma once
// A fresh folder under the system's temporary folder, removed with the object. Its name
// carries this process's id and a counter besides what the caller names it after, so that
// two runs at once, of one checkout or of two, never share or remove each other's folder.
#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

namespace testutil {

inline unsigned long ProcessId() {
#ifdef _WIN32
    return static_cast<unsigned long>(::_getpid());
#else
    return static_cast<unsigned long>(::getpid());
#endif
}

class TempDir {
public:
    // Named after the running test.
    TempDir() : TempDir(RunningTestName()) {}
    explicit TempDir(const std::filesystem::path& what) {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() / "mareto-";
        path_ += what;
        path_ += "-" + std::to_string(ProcessId()) + "-" + std::to_string(counter.fetch_add(1));
        RemoveAll();
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { RemoveAll(); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const { return path_; }

private:
    static std::string RunningTestName() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name =
            info == nullptr ? "test" : std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name) c = c == '/' ? '_' : c;
        return name;
    }

    void RemoveAll() const {
        std::error_code ec;
        // Windows refuses to delete a read-only file; tests make some to see a save fail.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(path_, ec);
    }

    std::filesystem::path path_;
};

}  // namespace testutil
