/*
 * Creates the named shared block first and only then hooks the saver's main thread. The order
 * matters: the hook library, once inside the saver, opens the block by name a single time and
 * keeps the result, so a block made later would go unseen. Shown then reads the count straight
 * from a read-only view.
 */
#include "ShowRecorder.h"

#include <stdexcept>
#include <string>

#include "ShowLog.h"

namespace e2e {

namespace {
std::runtime_error Failed(const char* what) {
    return std::runtime_error(std::string(what) + " failed: " + std::to_string(GetLastError()));
}
}  // namespace

ShowRecorder::ShowRecorder(DWORD processId, DWORD mainThreadId) {
    wchar_t name[64];
    ShowLogName(processId, name);
    block_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(ShowLog), name);
    if (block_ == nullptr) throw Failed("CreateFileMapping");
    log_ = static_cast<const ShowLog*>(MapViewOfFile(block_, FILE_MAP_READ, 0, 0, sizeof(ShowLog)));
    library_ = LoadLibraryW(MARETO_SHOW_HOOK_PATH);
    const auto proc = reinterpret_cast<HOOKPROC>(
        reinterpret_cast<void*>(library_ == nullptr ? nullptr : GetProcAddress(library_, "MaretoShowHook")));
    if (log_ != nullptr && proc != nullptr) hook_ = SetWindowsHookExW(WH_CALLWNDPROC, proc, library_, mainThreadId);
    if (hook_ == nullptr) {
        // Built before Release, whose own calls can replace the last error.
        const std::runtime_error error = Failed("setting the show hook");
        Release();
        throw error;
    }
}

ShowRecorder::~ShowRecorder() { Release(); }

// Also called when the constructor fails, where no destructor runs, so each member may still be
// null.
void ShowRecorder::Release() {
    if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
    if (library_ != nullptr) FreeLibrary(library_);
    if (log_ != nullptr) UnmapViewOfFile(log_);
    if (block_ != nullptr) CloseHandle(block_);
    hook_ = nullptr;
    library_ = nullptr;
    log_ = nullptr;
    block_ = nullptr;
}

long ShowRecorder::Shown() const { return log_->Shown; }

}  // namespace e2e
