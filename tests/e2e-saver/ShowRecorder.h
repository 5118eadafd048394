#pragma once
// Counts the top-level windows that a saver process shows, however briefly each stays visible:
// a polling test can miss a show between two looks. Wine 8 gives window-event hooks only
// EVENT_OBJECT_CREATE, never EVENT_OBJECT_SHOW, so a message hook on the saver's main thread
// does the seeing, from a small library (ShowHook.cpp) that the system loads into the saver.
// Create it while the saver is still suspended, then resume the saver.
#include <windows.h>

namespace e2e {

struct ShowLog;

class ShowRecorder {
public:
    ShowRecorder(DWORD processId, DWORD mainThreadId);
    ~ShowRecorder();
    ShowRecorder(const ShowRecorder&) = delete;
    ShowRecorder& operator=(const ShowRecorder&) = delete;

    [[nodiscard]] long Shown() const;

private:
    void Release();

    HANDLE block_ = nullptr;
    const ShowLog* log_ = nullptr;
    HMODULE library_ = nullptr;
    HHOOK hook_ = nullptr;
};

}  // namespace e2e
