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
#include <filesystem>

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
    // Makes the saver's look at its session find it locked or switched away (a SessionAt; set
    // before resuming it); SessionLooks tells how often it looked.
    void SessionAtStart(long state);
    [[nodiscard]] long SessionLooks() const;
    // Whether that answer was the one Windows 7 gives, with the lock flags reversed.
    [[nodiscard]] bool AnsweredAsWindows7() const;
    // The saver is told that the file's security descriptor is `sddl` (owner, group and
    // access list), and that every open of `unreachable` fails with `error`, as Windows would
    // answer where Wine cannot (set before resuming it).
    void ReportRights(const std::filesystem::path& file, const wchar_t* sddl);
    void Unreachable(const std::filesystem::path& file, DWORD error);
    // Makes the saver's registration for the display's state find the display off (set before
    // resuming it); DisplayRegistrations tells how often it registered.
    void DisplayOffAtStart();
    [[nodiscard]] long DisplayRegistrations() const;
    // Threads the saver has begun since its start: one for each engine, as Wine runs it here.
    [[nodiscard]] long ThreadsBegun() const;
    // Whether the saver's thread has begun to create a window.
    [[nodiscard]] bool MadeAWindow() const;
    [[nodiscard]] bool TookMoveTo(POINT p, long since) const;
    // Whether the saver went on after everything it was given, judged by what it did rather
    // than by how long it lasted: it takes a marker posted to `window` from its queue, so it
    // has handled every message posted or taken before it, and then a second one, posted
    // behind anything that handling posted in turn. False when it ended instead, or when the
    // deadline passed first.
    bool WentOnAfterInput(HWND window, std::chrono::milliseconds deadline);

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
