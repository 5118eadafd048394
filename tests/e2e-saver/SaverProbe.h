#pragma once
// Watches a saver process from inside, through message hooks on its main thread that a small
// library (ProbeHook.cpp) brings into it:
// - every top-level window it shows, however briefly: a polling test can miss a show between
//   two looks, and Wine 8 gives window-event hooks only EVENT_OBJECT_CREATE, never a show;
// - how far its main thread has got through its queue, so that a test judges input only once
//   the saver has handled it.
// Create it while the saver is still suspended, then resume the saver.
#include <windows.h>

#include <chrono>

namespace e2e {

struct ProbeLog;
class SaverProcess;

class SaverProbe {
public:
    explicit SaverProbe(const SaverProcess& saver);
    ~SaverProbe();
    SaverProbe(const SaverProbe&) = delete;
    SaverProbe& operator=(const SaverProbe&) = delete;

    [[nodiscard]] long Shown() const;
    // How many mouse moves the saver has taken from its queue, and whether one of them, from
    // the `since`th on, went to this screen position. (Moving the X pointer echoes a move back
    // to the saver a little later, so the position it took last may be an earlier one.)
    [[nodiscard]] long MovesTaken() const;
    // Steps the saver's worker has handed to its main thread so far.
    [[nodiscard]] long HandOffs() const;
    // Makes the saver's thread stop at that moment of its start (set before resuming it);
    // Stopped tells when it has got there, Go lets it go on.
    void StopAt(long moment);
    [[nodiscard]] bool Stopped() const;
    void Go();
    // Whether the saver's thread has begun to create a window.
    [[nodiscard]] bool MadeAWindow() const;
    [[nodiscard]] bool TookMoveTo(POINT p, long since) const;
    // Posts a marker to `window` and waits until the saver takes it from its queue: by then it
    // has handled every message posted before it, and every message it had taken before. Also
    // true once the saver has ended, having handled all it ever will.
    bool HandledUpTo(HWND window, std::chrono::milliseconds deadline);

private:
    void Release();

    HANDLE process_ = nullptr;
    HANDLE block_ = nullptr;
    const ProbeLog* log_ = nullptr;
    ProbeLog* writable_ = nullptr;
    HMODULE library_ = nullptr;
    HHOOK showHook_ = nullptr;
    HHOOK queueHook_ = nullptr;
    LONG markers_ = 0;
};

}  // namespace e2e
