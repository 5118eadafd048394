/*
 * Watches and steers a saver process from outside through a block of shared memory and two Windows
 * hooks on the saver's main thread. The constructor maps the block under a name derived from the
 * process id, then sets the hooks from a library. After that, setters write requests into the
 * block and getters read back counters and flags through a second pointer to the same view.
 * WentOnAfterInput also posts messages, to learn whether the saver still takes them from its
 * queue.
 */
#include "SaverProbe.h"

#include <stdexcept>
#include <string>

#include "HostDriver.h"
#include "ProbeLog.h"

namespace e2e {

namespace {

HHOOK SetHook(int kind, HMODULE library, const char* name, DWORD thread) {
    // A library that failed to load gives a null procedure, so one null check on the hook covers
    // both failures.
    const auto proc = reinterpret_cast<HOOKPROC>(
        reinterpret_cast<void*>(library == nullptr ? nullptr : GetProcAddress(library, name)));
    return proc == nullptr ? nullptr : SetWindowsHookExW(kind, proc, library, thread);
}

}  // namespace

SaverProbe::SaverProbe(const SaverProcess& saver) : process_(saver.Handle()) {
    wchar_t name[64];
    ProbeLogName(saver.Id(), name);
    block_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(ProbeLog), name);
    if (block_ != nullptr)
        writable_ = static_cast<ProbeLog*>(MapViewOfFile(block_, FILE_MAP_WRITE, 0, 0, sizeof(ProbeLog)));
    log_ = writable_;
    library_ = LoadLibraryW(MARETO_PROBE_HOOK_PATH);
    showHook_ = SetHook(WH_CALLWNDPROC, library_, "MaretoShowHook", saver.MainThreadId());
    queueHook_ = SetHook(WH_GETMESSAGE, library_, "MaretoQueueHook", saver.MainThreadId());
    if (log_ == nullptr || showHook_ == nullptr || queueHook_ == nullptr) {
        // The message is built before Release, whose own API calls could overwrite the last error.
        // Release must be called by hand because a throwing constructor never reaches the
        // destructor.
        const std::runtime_error error("setting the probe's hooks failed: " + std::to_string(GetLastError()));
        Release();
        throw error;
    }
}

SaverProbe::~SaverProbe() {
    Release();
}

void SaverProbe::Release() {
    // Unhook while the library that holds the hook procedures is still loaded. The process handle
    // is borrowed from SaverProcess, so it isn't closed.
    if (queueHook_ != nullptr) UnhookWindowsHookEx(queueHook_);
    if (showHook_ != nullptr) UnhookWindowsHookEx(showHook_);
    if (library_ != nullptr) FreeLibrary(library_);
    if (writable_ != nullptr) UnmapViewOfFile(writable_);
    if (block_ != nullptr) CloseHandle(block_);
    queueHook_ = showHook_ = nullptr;
    library_ = nullptr;
    log_ = nullptr;
    writable_ = nullptr;
    block_ = nullptr;
}

long SaverProbe::Shown() const {
    return log_->Shown;
}

void SaverProbe::StopAt(long moment) {
    InterlockedExchange(&writable_->StopAt, moment);
}

bool SaverProbe::Stopped() const {
    return log_->Stopped != 0;
}

bool SaverProbe::MadeAWindow() const {
    return log_->WindowsMade != 0;
}

void SaverProbe::Go() {
    InterlockedExchange(&writable_->Go, 1);
}

void SaverProbe::ReportRights(const std::filesystem::path& file, const wchar_t* sddl) {
    lstrcpynW(writable_->RightsFile, file.c_str(), MAX_PATH);
    lstrcpynW(writable_->RightsSddl, sddl, 64);
}

void SaverProbe::Unreachable(const std::filesystem::path& file, DWORD error) {
    lstrcpynW(writable_->UnreachableFile, file.c_str(), MAX_PATH);
    // The error goes in after the path, so whoever sees it set finds the path complete.
    InterlockedExchange(&writable_->UnreachableError, static_cast<LONG>(error));
}

void SaverProbe::DisplayOffAtStart() {
    InterlockedExchange(&writable_->DisplayOffAtStart, 1);
}

long SaverProbe::DisplayRegistrations() const {
    return log_->DisplayRegistrations;
}

void SaverProbe::SessionAtStart(long state) {
    InterlockedExchange(&writable_->SessionAtStart, state);
}

long SaverProbe::SessionLooks() const {
    return log_->SessionLooks;
}

bool SaverProbe::AnsweredAsWindows7() const {
    return log_->AnsweredAs7 != 0;
}

long SaverProbe::ThreadsBegun() const {
    return log_->ThreadsBegun;
}

long SaverProbe::HandOffs() const {
    return log_->HandOffs;
}

long SaverProbe::MovesTaken() const {
    return log_->MovesTaken;
}

bool SaverProbe::TookMoveTo(POINT p, long since) const {
    const LONG taken = log_->MovesTaken;
    // Past kMoveRing new moves, the oldest have been overwritten and a miss would prove nothing.
    // With since 5 and 8 taken, moves 5, 6 and 7 are compared.
    if (taken - since > ProbeLog::kMoveRing) throw std::runtime_error("more moves than the probe keeps");
    for (LONG n = static_cast<LONG>(since); n < taken; ++n) {
        if (log_->Moves[n % ProbeLog::kMoveRing] == PackPosition(p.x, p.y)) return true;
    }
    return false;
}

bool SaverProbe::WentOnAfterInput(HWND window, std::chrono::milliseconds deadline) {
    const auto ended = [&] { return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; };
    for (int round = 0; round < 2; ++round) {
        // A fresh number each round keeps an earlier marker from matching. The second is posted
        // only once the first has shown up, so the thread must return to its queue. Each round may
        // wait the full deadline.
        const LONG marker = ++markers_;
        if (!PostMessageW(window, WM_NULL, kMarker, marker)) return false;
        WaitUntil([&] { return log_->Marker == marker || ended(); }, deadline);
        if (log_->Marker != marker) return false;
    }
    return !ended();
}

}  // namespace e2e
