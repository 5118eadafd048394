#pragma once
// A small stand-in for the screen-saver host: starts the saver, finds its windows, pumps
// its own messages while it waits (the saver's child window in a preview sends messages
// to the host's window), takes screenshots and cleans up.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../common/TempDir.h"

namespace e2e {

using namespace std::chrono_literals;

// Runs queued messages of this thread; then waits up to `slice` for more or for `handle`.
void PumpFor(std::chrono::milliseconds slice, HANDLE handle = nullptr);

// Polls `condition` (pumping messages, `every` apart) until it holds or the deadline passes.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline,
               std::chrono::milliseconds every = 20ms);

// A copy of the saver under test, under its own name, in a fresh folder of its own, so that
// it has its own settings file beside it.
class SaverCopy {
public:
    // Under the saver's own file name, or under `name`.
    explicit SaverCopy(const std::wstring& name = L"");
    ~SaverCopy();
    SaverCopy(const SaverCopy&) = delete;
    SaverCopy& operator=(const SaverCopy&) = delete;
    [[nodiscard]] const std::filesystem::path& Exe() const { return exe_; }
    void WriteSettings(const std::string& text) const;

private:
    testutil::TempDir dir_{"e2e"};
    std::filesystem::path exe_;
};

// A running saver process; killed on destruction if still running.
class SaverProcess {
public:
    // A suspended process runs once Resume is called.
    SaverProcess(const std::filesystem::path& exe, const std::wstring& arguments, bool suspended = false);
    ~SaverProcess();
    SaverProcess(const SaverProcess&) = delete;
    SaverProcess& operator=(const SaverProcess&) = delete;

    [[nodiscard]] DWORD Id() const { return pi_.dwProcessId; }
    [[nodiscard]] DWORD MainThreadId() const { return pi_.dwThreadId; }
    [[nodiscard]] HANDLE Handle() const { return pi_.hProcess; }
    void Resume() const;
    [[nodiscard]] bool Running() const;
    bool WaitExit(std::chrono::milliseconds deadline);

    // Visible top-level windows of the process.
    [[nodiscard]] std::vector<HWND> VisibleTopWindows() const;
    // Every window of the process, top-level or child of another process's window.
    [[nodiscard]] std::vector<HWND> AllWindows(HWND alsoUnder = nullptr) const;

private:
    PROCESS_INFORMATION pi_{};
};

// A rectangle of the screen as 32-bit pixels (0x00RRGGBB), read from the screen's device
// context; Left and Top in screen coordinates.
struct Screenshot {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    std::vector<std::uint32_t> Pixels;
    [[nodiscard]] std::uint32_t At(int x, int y) const {
        return Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) +
                      static_cast<std::size_t>(x)];
    }
};
Screenshot CaptureScreen(const RECT& area);
// The whole virtual screen: 8 MB at 1920x1080, so polls take it no more often than they must.
Screenshot CaptureScreen();

// Rows of the screenshot that hold any non-black pixel, grouped into bands of consecutive rows.
struct Band {
    int Top = 0;
    int Bottom = 0;  // exclusive
};
std::vector<Band> NonBlackBands(const Screenshot& s);
// The lanes those bands lie in: bands merged while the rows from the first one's top to the
// last one's bottom fit in one lane of `laneHeight` rows. A train clipped at a screen edge
// can show as two bands (a pantograph or the thin end of a cab alone in its rows); lanes
// never overlap, so this never counts more lanes than hold trains.
std::vector<Band> Lanes(const std::vector<Band>& bands, int laneHeight);

// The saver's full-screen window once it shows (wider than any preview), or null.
HWND WaitForSaverWindow(const SaverProcess& p, std::chrono::milliseconds deadline);
// A window of this thread, as a screen-saver host's preview window: 152 x 112 client pixels.
HWND CreateHostWindow();
// The saver's visible child window inside `host`, or null.
HWND WaitForPreviewChild(const SaverProcess& p, HWND host, std::chrono::milliseconds deadline = 30s);

void MoveCursor(int x, int y);
void PressKey(WORD vk);
void ClickLeft();

}  // namespace e2e
