#pragma once
// A worker thread in the style the engine needs: created suspended, started once, asked to
// terminate through a polled flag, and able to run a method on the main thread
// (Synchronize) while it waits. WaitFor keeps serving those calls, so a main thread waiting
// for a worker that is in the middle of a hand-off can never deadlock.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace plat {

enum class ThreadPriority { Idle, Lowest, Lower, Normal, Higher, Highest };

class Thread {
public:
    // createSuspended must be true: a thread that started inside this constructor would run
    // Execute before the derived object exists. Raises EAssertionFailed otherwise.
    explicit Thread(bool createSuspended);
    // A running thread is asked to terminate and waited for. By then the derived part is
    // already destroyed, so a class whose Execute uses its own members stops the thread in
    // its own destructor.
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts a thread created suspended; does nothing if it was already started.
    void Start();
    // Also wakes the worker from Pause and WaitWhileHeld at once.
    void Terminate();
    // While held, the worker blocks in WaitWhileHeld without waking, and Pause returns at once.
    void Hold(bool held);
    [[nodiscard]] bool Held() const;
    [[nodiscard]] bool Terminated() const { return terminated_.load(std::memory_order_acquire); }
    [[nodiscard]] bool Started() const { return started_; }
    [[nodiscard]] bool Finished() const;

    // Main thread: waits until Execute has returned, running queued synchronised calls
    // meanwhile. Returns at once for a thread that was never started or already ended.
    void WaitFor();

    void SetPriority(ThreadPriority p);
    [[nodiscard]] ThreadPriority Priority() const { return priority_; }
    // We never free a thread object from its own thread; kept for the callers' intent.
    void SetFreeOnTerminate(bool value) { freeOnTerminate_ = value; }
    [[nodiscard]] bool FreeOnTerminate() const { return freeOnTerminate_; }

    // The exception that ended Execute, if any.
    [[nodiscard]] std::exception_ptr FatalException() const;

protected:
    virtual void Execute() = 0;

    // Runs method on the main thread and blocks until it returned; an exception it raises
    // is raised again here, on the calling thread. Called on the main thread, it just runs.
    void Synchronize(const std::function<void()>& method);

    // Worker: sleeps for `ms` milliseconds, or less once termination is requested, so a
    // loop can sleep a whole period at a time and still stop without delay.
    void Pause(std::int32_t ms);
    // Worker: blocks while the thread is held and not asked to terminate.
    void WaitWhileHeld();

private:
    void Run() noexcept;

    std::thread thread_;
    std::atomic<bool> terminated_{false};
    mutable std::mutex pauseMutex_;
    std::condition_variable pauseWake_;
    bool held_ = false;  // guarded by pauseMutex_
    bool started_ = false;
    bool freeOnTerminate_ = false;
    bool finished_ = false;  // guarded by the synchronisation mutex
    ThreadPriority priority_ = ThreadPriority::Normal;
    std::exception_ptr fatal_;  // guarded like finished_
};

// Main thread: runs every queued synchronised call; true when it ran at least one.
bool CheckSynchronize();

// Whether a synchronised call is queued and not yet run.
[[nodiscard]] bool SynchronizePending();

// Whether the calling thread is the main thread (the one that first used this unit).
[[nodiscard]] bool IsMainThread();
void MarkMainThread();

// Called, on the worker, whenever a synchronised call is queued: the Win32 application
// posts itself a message so that an idle message loop wakes up and runs it.
void SetSynchronizeWakeup(std::function<void()> wake);

}  // namespace plat
