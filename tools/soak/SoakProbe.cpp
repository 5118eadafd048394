// Runs a saver for a while and samples what it holds: GDI and USER objects (GetGuiResources,
// where the system answers it), handles (from the system's list of handles where the process
// count is not answered), working set and private bytes. It also watches the
// screen and counts the trains that come into view, each one after a turn-back, so that a
// report says how much the saver did. Prints one line per sample and a summary.
//   SoakProbe <saver> <seconds> <sample seconds> [warm-up seconds]
// For tools/soak.sh; not part of the product.
// psapi.h needs the types of windows.h.
// clang-format off
#include <windows.h>
#include <psapi.h>
#include <winternl.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
    double Seconds = 0;
    long long TurnBacks = 0;
    long long Gdi = -1;  // -1: not answered
    long long User = -1;
    long long Handles = -1;
    long long WorkingSetKiB = -1;
    long long PrivateKiB = -1;
};

struct Band {
    int Top;
    int Bottom;  // exclusive
};

HWND g_found = nullptr;

BOOL CALLBACK FindVisibleWindow(HWND hwnd, LPARAM pid) {
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner == static_cast<DWORD>(pid) && IsWindowVisible(hwnd)) {
        RECT r{};
        GetWindowRect(hwnd, &r);
        if (r.right - r.left > 100) {
            g_found = hwnd;
            return FALSE;
        }
    }
    return TRUE;
}

// The screen's rows that show anything but black, merged into bands no taller than a train
// (a train clipped at an edge can light two separate groups of rows within its lane).
class ScreenWatch {
public:
    ScreenWatch() {
        width_ = GetSystemMetrics(SM_CXSCREEN);
        height_ = GetSystemMetrics(SM_CYSCREEN);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = width_;
        bi.bmiHeader.biHeight = -height_;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
    }
    ~ScreenWatch() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;

    // Bands now lit that overlap none of the previous look: trains that came into view.
    int NewArrivals() {
        HDC screen = GetDC(nullptr);
        BitBlt(dc_, 0, 0, width_, height_, screen, 0, 0, SRCCOPY);
        ReleaseDC(nullptr, screen);
        GdiFlush();
        std::vector<Band> bands;
        for (int y = 0; y < height_; ++y) {
            const std::uint32_t* row = bits_ + static_cast<std::size_t>(y) * width_;
            if (!std::any_of(row, row + width_, [](std::uint32_t p) { return (p & 0xFFFFFF) != 0; }))
                continue;
            if (!bands.empty() && y - bands.back().Top < kTrainHeight) {
                bands.back().Bottom = y + 1;
            } else {
                bands.push_back(Band{y, y + 1});
            }
        }
        int arrivals = 0;
        for (const Band& b : bands) {
            const bool seen = std::any_of(previous_.begin(), previous_.end(), [&](const Band& p) {
                return p.Top < b.Bottom && b.Top < p.Bottom;
            });
            if (!seen) ++arrivals;
        }
        previous_ = std::move(bands);
        return arrivals;
    }

private:
    static constexpr int kTrainHeight = 52;
    int width_ = 0;
    int height_ = 0;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    std::uint32_t* bits_ = nullptr;
    std::vector<Band> previous_;
};

// The process's handles as the system's list of all handles counts them, for a system that
// does not answer GetProcessHandleCount for another process (Wine); -1 when neither does.
long long HandlesInSystemList(DWORD pid) {
    struct Entry {
        ULONG OwnerPid;
        BYTE ObjectType;
        BYTE Flags;
        USHORT Value;
        PVOID Object;
        ULONG Access;
    };
    struct List {
        ULONG Count;
        Entry Handles[1];
    };
    using Query = NTSTATUS(NTAPI*)(ULONG, PVOID, ULONG, PULONG);
    static const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (query == nullptr) return -1;
    constexpr ULONG kSystemHandleInformation = 16;
    constexpr auto kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);
    std::vector<char> buffer(1 << 16);
    NTSTATUS status = 0;
    ULONG needed = 0;
    while ((status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                           &needed)) == kInfoLengthMismatch) {
        buffer.resize(buffer.size() * 2);
    }
    if (status != 0) return -1;
    const auto* list = reinterpret_cast<const List*>(buffer.data());
    long long count = 0;
    for (ULONG i = 0; i < list->Count; ++i) {
        if (list->Handles[i].OwnerPid == pid) ++count;
    }
    return count;
}

Sample Measure(HANDLE process, double seconds, long long turnBacks) {
    Sample s;
    s.Seconds = seconds;
    s.TurnBacks = turnBacks;
    SetLastError(ERROR_SUCCESS);
    const DWORD gdi = GetGuiResources(process, GR_GDIOBJECTS);
    if (gdi != 0 || GetLastError() == ERROR_SUCCESS) s.Gdi = gdi;
    SetLastError(ERROR_SUCCESS);
    const DWORD user = GetGuiResources(process, GR_USEROBJECTS);
    if (user != 0 || GetLastError() == ERROR_SUCCESS) s.User = user;
    // A process always holds some handles and private pages: a 0 means the system does not
    // count them (Wine's answer for another process).
    DWORD handles = 0;
    if (GetProcessHandleCount(process, &handles) && handles != 0) {
        s.Handles = handles;
    } else {
        s.Handles = HandlesInSystemList(GetProcessId(process));
        if (s.Handles == 0) s.Handles = -1;
    }
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory)) {
        s.WorkingSetKiB = static_cast<long long>(memory.WorkingSetSize / 1024);
        if (memory.PrivateUsage != 0) s.PrivateKiB = static_cast<long long>(memory.PrivateUsage / 1024);
    }
    return s;
}

void Print(const Sample& s) {
    std::printf("%8.1f %9lld %6lld %6lld %8lld %10lld %10lld\n", s.Seconds, s.TurnBacks, s.Gdi, s.User,
                s.Handles, s.WorkingSetKiB, s.PrivateKiB);
    std::fflush(stdout);
}

// Change over the run after warm-up: the mean of its last quarter minus that of its first
// quarter, and the spread of all its values.
void Summarise(const char* name, const std::vector<Sample>& samples, long long Sample::*field,
               long long tolerance) {
    std::vector<long long> v;
    for (const Sample& s : samples) v.push_back(s.*field);
    if (v.empty() || v.front() < 0) {
        std::printf("%-14s not answered by this system\n", name);
        return;
    }
    const std::size_t quarter = std::max<std::size_t>(v.size() / 4, 1);
    auto mean = [&](std::size_t from, std::size_t to) {
        long long sum = 0;
        for (std::size_t i = from; i < to; ++i) sum += v[i];
        return static_cast<double>(sum) / static_cast<double>(to - from);
    };
    const double first = mean(0, quarter);
    const double last = mean(v.size() - quarter, v.size());
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    const bool flat = last - first <= static_cast<double>(tolerance);
    std::printf("%-14s first quarter %10.1f  last quarter %10.1f  change %+9.1f  min %8lld  max %8lld  %s\n",
                name, first, last, last - first, *low, *high, flat ? "flat" : "GROWS");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fwprintf(stderr, L"usage: %ls <saver> <seconds> <sample seconds> [warm-up seconds]\n", argv[0]);
        return 2;
    }
    const std::wstring saver = argv[1];
    const double duration = std::wcstod(argv[2], nullptr);
    const double interval = std::wcstod(argv[3], nullptr);
    const double warmUp = argc > 4 ? std::wcstod(argv[4], nullptr) : 30.0;

    std::wstring command = L"\"" + saver + L"\" /s";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(saver.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
        std::fwprintf(stderr, L"cannot start %ls (error %lu)\n", saver.c_str(), GetLastError());
        return 1;
    }
    CloseHandle(pi.hThread);

    const Clock::time_point start = Clock::now();
    while (g_found == nullptr && Clock::now() - start < std::chrono::seconds(60)) {
        EnumWindows(&FindVisibleWindow, static_cast<LPARAM>(pi.dwProcessId));
        if (g_found == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (g_found == nullptr) {
        std::fprintf(stderr, "the saver showed no window\n");
        TerminateProcess(pi.hProcess, 1);
        return 1;
    }

    std::printf("# seconds turnbacks    gdi   user  handles  ws_KiB  private_KiB\n");
    ScreenWatch watch;
    (void)watch.NewArrivals();  // what is on screen at the start came with the set-up
    long long turnBacks = 0;
    std::vector<Sample> measured;
    const Clock::time_point began = Clock::now();
    double nextSample = 0;
    bool exited = false;
    for (;;) {
        const double now = std::chrono::duration<double>(Clock::now() - began).count();
        if (now >= duration) break;
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) {
            exited = true;
            break;
        }
        turnBacks += watch.NewArrivals();
        if (now >= nextSample) {
            const Sample s = Measure(pi.hProcess, now, turnBacks);
            Print(s);
            if (now >= warmUp) measured.push_back(s);
            nextSample += interval;
        }
        // Fast enough to see a short train cross a small screen at the top speed.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }

    PostMessageW(g_found, WM_KEYDOWN, VK_SPACE, 0);
    if (!exited && WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "the saver did not end on a key; terminating it\n");
        TerminateProcess(pi.hProcess, 1);
    }
    CloseHandle(pi.hProcess);

    std::printf("\n");
    if (exited) std::printf("THE SAVER ENDED ON ITS OWN during the run\n");
    std::printf("trains seen arriving after a turn-back: %lld (a lower bound of the turn-backs)\n",
                turnBacks);
    std::printf("after %.0f s of warm-up, %zu samples:\n", warmUp, measured.size());
    Summarise("GDI objects", measured, &Sample::Gdi, 0);
    Summarise("USER objects", measured, &Sample::User, 0);
    Summarise("handles", measured, &Sample::Handles, 0);
    // Memory may move by a few pages with the heap's own housekeeping.
    Summarise("working set KiB", measured, &Sample::WorkingSetKiB, 1024);
    Summarise("private KiB", measured, &Sample::PrivateKiB, 1024);
    return exited ? 1 : 0;
}
