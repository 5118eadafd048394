#include "platform/Thread.h"

#include <deque>
#include <utility>

#include "base/Errors.h"

namespace plat {

namespace {

struct SyncRequest {
    const std::function<void()>* Method = nullptr;
    std::exception_ptr Error;
    bool Done = false;  // guarded by SyncState::Mutex
};

// One queue for the process, as there is one main thread to serve it. The same mutex guards
// every thread's finished flag, so a waiting main thread wakes for either event.
struct SyncState {
    std::mutex Mutex;
    std::condition_variable MainWake;  // a call was queued or a thread finished
    std::condition_variable CallDone;  // a queued call has run
    std::deque<SyncRequest*> Queue;
    std::function<void()> Wakeup;
};

SyncState& State() {
    static SyncState state;
    return state;
}

std::atomic<std::thread::id>& MainId() {
    static std::atomic<std::thread::id> id{std::this_thread::get_id()};
    return id;
}

}  // namespace

bool IsMainThread() {
    return MainId().load(std::memory_order_acquire) == std::this_thread::get_id();
}

void MarkMainThread() {
    MainId().store(std::this_thread::get_id(), std::memory_order_release);
}

void SetSynchronizeWakeup(std::function<void()> wake) {
    SyncState& s = State();
    const std::lock_guard lock(s.Mutex);
    s.Wakeup = std::move(wake);
}

bool CheckSynchronize() {
    if (!IsMainThread()) return false;
    SyncState& s = State();
    bool ran = false;
    std::unique_lock lock(s.Mutex);
    while (!s.Queue.empty()) {
        SyncRequest* request = s.Queue.front();
        s.Queue.pop_front();
        lock.unlock();
        try {
            (*request->Method)();
        } catch (...) {
            request->Error = std::current_exception();
        }
        ran = true;
        lock.lock();
        // Notified under the lock: the request lives on the waiting worker's stack and goes
        // away as soon as that worker sees Done.
        request->Done = true;
        s.CallDone.notify_all();
    }
    return ran;
}

bool SynchronizePending() {
    SyncState& s = State();
    const std::lock_guard lock(s.Mutex);
    return !s.Queue.empty();
}

Thread::Thread(bool createSuspended) {
    // A std::thread started here would run Execute before the derived object exists.
    if (!createSuspended)
        throw EAssertionFailed("Thread objects are created suspended and started with Start");
    (void)MainId();
}

Thread::~Thread() {
    if (thread_.joinable()) {
        Terminate();
        WaitFor();
        if (thread_.joinable()) thread_.join();
    }
}

void Thread::Start() {
    if (started_) return;
    started_ = true;
    thread_ = std::thread([this] { Run(); });
}

void Thread::Terminate() {
    {
        // Under the lock, so that a worker about to pause cannot miss the request.
        const std::lock_guard lock(pauseMutex_);
        terminated_.store(true, std::memory_order_release);
    }
    pauseWake_.notify_all();
}

void Thread::Pause(std::int32_t ms) {
    std::unique_lock lock(pauseMutex_);
    pauseWake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return Terminated() || held_; });
}

void Thread::Hold(bool held) {
    {
        const std::lock_guard lock(pauseMutex_);
        held_ = held;
    }
    pauseWake_.notify_all();
}

bool Thread::Held() const {
    const std::lock_guard lock(pauseMutex_);
    return held_;
}

void Thread::WaitWhileHeld() {
    std::unique_lock lock(pauseMutex_);
    pauseWake_.wait(lock, [this] { return Terminated() || !held_; });
}

bool Thread::Finished() const {
    SyncState& s = State();
    const std::lock_guard lock(s.Mutex);
    return finished_;
}

std::exception_ptr Thread::FatalException() const {
    SyncState& s = State();
    const std::lock_guard lock(s.Mutex);
    return fatal_;
}

void Thread::SetPriority(ThreadPriority p) {
    priority_ = p;
}

void Thread::Run() noexcept {
    std::exception_ptr error;
    try {
        Execute();
    } catch (...) {
        error = std::current_exception();
    }
    SyncState& s = State();
    const std::lock_guard lock(s.Mutex);
    fatal_ = std::move(error);
    finished_ = true;
    s.MainWake.notify_all();
}

void Thread::WaitFor() {
    if (!thread_.joinable()) return;
    SyncState& s = State();
    const bool serve = IsMainThread();
    std::unique_lock lock(s.Mutex);
    for (;;) {
        s.MainWake.wait(lock, [&] { return finished_ || (serve && !s.Queue.empty()); });
        if (finished_) break;
        lock.unlock();
        CheckSynchronize();
        lock.lock();
    }
    lock.unlock();
    thread_.join();
}

void Thread::Synchronize(const std::function<void()>& method) {
    if (IsMainThread()) {
        method();
        return;
    }
    SyncState& s = State();
    SyncRequest request;
    request.Method = &method;
    std::function<void()> wake;
    {
        const std::lock_guard lock(s.Mutex);
        wake = s.Wakeup;
        s.Queue.push_back(&request);
        s.MainWake.notify_all();
    }
    // The request is queued and lives on this stack: nothing may unwind past it until the
    // main thread has run it. A failed wake-up only delays the call to the next pump.
    if (wake) {
        try {
            wake();
        } catch (...) {
        }
    }
    {
        std::unique_lock lock(s.Mutex);
        s.CallDone.wait(lock, [&] { return request.Done; });
    }
    if (request.Error) std::rethrow_exception(request.Error);
}

}  // namespace plat
