/*
 * Checks how worker threads hand calls to the main thread and how they are stopped. Synchronize
 * holds the worker until the main thread has run the call, either in CheckSynchronize or while it
 * sits in WaitFor, and carries an exception back to the worker. Counters touched only inside such
 * calls can therefore be plain variables, while those the worker changes directly are atomic. The
 * fixture marks the main thread before each test, which must happen before a worker asks for its
 * first call.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/Errors.h"
#include "platform/Thread.h"

namespace {

// A worker that runs a function; the function gets the thread to call Synchronize on.
class Worker : public plat::Thread {
public:
    // The thread is created suspended, so body_ is in place before Start lets Execute use it.
    explicit Worker(std::function<void(Worker&)> body) : Thread(true), body_(std::move(body)) {}
    // Stops the thread here because Execute needs body_, which is destroyed before the base
    // destructor runs. Both calls also have to be harmless for a worker that was never started or
    // has already ended.
    ~Worker() override {
        Terminate();
        WaitFor();
    }
    using Thread::Pause;
    using Thread::Synchronize;

protected:
    void Execute() override { body_(*this); }

private:
    std::function<void(Worker&)> body_;
};

class ThreadTest : public testing::Test {
protected:
    void SetUp() override { plat::MarkMainThread(); }
    // A test's callback refers to its local variables, so it must not stay installed for the next
    // test.
    void TearDown() override { plat::SetSynchronizeWakeup(nullptr); }
};

// Several engines side by side (one per screen): every queued call runs, from the queue and
// from a wait for another worker alike.
TEST_F(ThreadTest, EveryWorkersQueuedCallsRunFromAnyWait) {
    std::vector<std::string> seen;
    std::atomic<int> done{0};
    auto body = [&](const std::string& name) {
        // The name is copied because the parameter refers to a temporary string that is gone when
        // the worker runs; seen and done outlive the workers and are taken by reference.
        return [&, name](Worker& self) {
            for (int i = 0; i < 3; ++i) {
                self.Synchronize([&] { seen.push_back(name); });
            }
            ++done;
        };
    };
    Worker a(body("a"));
    Worker b(body("b"));
    a.Start();
    b.Start();
    while (done.load() < 1) plat::CheckSynchronize();
    // The loop above stops once one worker is done, and the other may still be blocked in a call.
    // Waiting for a must therefore serve b's calls as well, or b could remain stuck for as long as
    // a runs.
    a.WaitFor();
    b.WaitFor();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "a"), 3);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "b"), 3);
}

TEST_F(ThreadTest, SynchronizedCallsRunOnTheMainThreadInOrderAndPassExceptionsBack) {
    std::vector<int> ran;  // main thread only
    std::atomic<int> wakeups{0};
    plat::SetSynchronizeWakeup([&] { wakeups.fetch_add(1); });
    Worker w([&](Worker& self) {
        EXPECT_FALSE(plat::IsMainThread());
        for (int i = 0; i < 100; ++i) {
            SCOPED_TRACE(i);
            auto call = [&self, &ran, i] {
                self.Synchronize([&ran, i] {
                    // Thrown and not asserted, so that a wrong thread shows up in the worker as an
                    // unexpected exception.
                    if (!plat::IsMainThread()) throw std::logic_error("not on the main thread");
                    ran.push_back(i);
                    // True for 7, 32, 57 and 82. The number is recorded before the throw, so ran
                    // still collects all 100 values.
                    if (i % 25 == 7) throw std::runtime_error("call " + std::to_string(i));
                    if (i == 50) throw plat::EDivByZero();
                });
            };
            if (i % 25 == 7) {
                EXPECT_THAT(call, testing::ThrowsMessage<std::runtime_error>("call " + std::to_string(i)));
            } else if (i == 50) {
                EXPECT_THROW(call(), plat::EDivByZero);
            } else {
                EXPECT_NO_THROW(call());
            }
        }
    });
    w.Start();
    // The main thread has to keep pumping until the worker ends, since each of the 100 calls
    // blocks it.
    while (!w.Finished()) {
        plat::CheckSynchronize();
        std::this_thread::yield();
    }
    w.WaitFor();
    ASSERT_EQ(ran.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
    // One wake-up for each queued call, including those that threw.
    EXPECT_EQ(wakeups.load(), 100);
    // The expectations inside the body caught the exceptions, so none left Execute.
    EXPECT_EQ(w.FatalException(), nullptr);
}

TEST_F(ThreadTest, WaitForServesCallsUntilTheWorkerEnds) {
    int served = 0;
    Worker w([&](Worker& self) {
        for (int i = 0; i < 500; ++i) self.Synchronize([&] { ++served; });
    });
    w.Start();
    w.WaitFor();  // never pumps otherwise: without serving, this would hang
    EXPECT_EQ(served, 500);
    EXPECT_TRUE(w.Finished());
    // Nothing is left in the queue, which the return value reports.
    EXPECT_FALSE(plat::CheckSynchronize());
    w.WaitFor();  // a second wait returns at once
}

TEST_F(ThreadTest, ExceptionLeavingExecuteIsKeptAndEndsTheThreadQuietly) {
    int served = 0;
    Worker w([&](Worker& self) {
        self.Synchronize([&] { ++served; });
        // The exception is rethrown in the worker, where nothing catches it, so it leaves Execute
        // and ends the thread.
        self.Synchronize([] { throw plat::Exception("from the draw"); });
        self.Synchronize([&] { ++served; });  // not reached
    });
    w.Start();
    w.WaitFor();
    EXPECT_EQ(served, 1);
    ASSERT_NE(w.FatalException(), nullptr);
    EXPECT_THAT([&] { std::rethrow_exception(w.FatalException()); },
                testing::ThrowsMessage<plat::Exception>("from the draw"));
}

TEST_F(ThreadTest, TerminationAtRandomMoments) {
    // The fixed seed repeats the same choices on each run, although thread timing still varies.
    std::mt19937 rng(12345);
    for (int round = 0; round < 200; ++round) {
        // Both counters live outside the inner block, so they outlast the worker that refers to
        // them.
        int served = 0;
        std::atomic<int> requested{0};
        {
            Worker w([&](Worker& self) {
                while (!self.Terminated()) {
                    // Counted before the call is queued. The totals match at the end only if a
                    // call already requested still runs when termination comes in between.
                    requested.fetch_add(1);
                    self.Synchronize([&] { ++served; });
                    if (requested.load() % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
                }
            });
            w.Start();
            // Between 0 and 39 rounds, so the stop may come before the worker's first call or in
            // the midst of many.
            const int pumps = static_cast<int>(rng() % 40);
            for (int i = 0; i < pumps; ++i) {
                plat::CheckSynchronize();
                if (rng() % 2) std::this_thread::yield();
            }
            if (rng() % 2) {
                w.Terminate();
                w.WaitFor();
                EXPECT_TRUE(w.Finished());
                const int atWait = served;
                plat::CheckSynchronize();
                EXPECT_EQ(served, atWait) << "a call ran after the wait returned";
            }
            // Otherwise the destructor terminates and waits.
        }
        // The worker has been destroyed by now, so neither counter can still change.
        EXPECT_EQ(served, requested.load()) << "round " << round;
    }
}

// A pause of an hour stands for one that nothing cuts short: the wait below would fail
// (or ctest's timeout would) long before it ended on its own.
TEST_F(ThreadTest, TerminateCutsAPauseShortWheneverItComes) {
    for (const bool beforeStart : {true, false}) {
        SCOPED_TRACE(beforeStart ? "requested before the pause" : "requested during the pause");
        std::atomic<bool> pausing{false};
        Worker w([&](Worker& self) {
            // Set just before the pause, so the request below may arrive shortly before it begins
            // or while it lasts; either must end it.
            pausing.store(true);
            self.Pause(3'600'000);
        });
        // A request made before Start must be remembered, not cleared when the thread begins.
        if (beforeStart) w.Terminate();
        w.Start();
        // One limit shared by both loops below, so a failure is reported instead of looping
        // without end.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!pausing.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        w.Terminate();
        while (!w.Finished() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(w.Finished());
    }
}

TEST_F(ThreadTest, NeverStartedThreadIsDestroyedWithoutRunning) {
    bool ran = false;
    {
        Worker w([&](Worker&) { ran = true; });
        EXPECT_FALSE(w.Started());
        // Must return at once: no thread is running that could ever finish.
        w.WaitFor();
        EXPECT_FALSE(w.Finished());
    }
    EXPECT_FALSE(ran);
}

// Its Execute uses nothing but the base class, so the base destructor alone may stop it.
class BaseOnly : public plat::Thread {
public:
    // Keeps a reference, so the flag must outlive the thread.
    explicit BaseOnly(std::atomic<bool>& inside) : Thread(true), inside_(inside) {}

protected:
    void Execute() override {
        inside_.store(true);
        while (!Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    std::atomic<bool>& inside_;
};

TEST_F(ThreadTest, DestroyingARunningOrFinishedThreadJoinsIt) {
    // Set from within Execute, so the destruction below meets a thread that is really running.
    std::atomic<bool> inside{false};
    auto running = std::make_unique<BaseOnly>(inside);
    running->Start();
    while (!inside.load()) std::this_thread::yield();
    running.reset();  // terminates, waits and joins

    // A plain bool is enough, as it is read after the thread has been destroyed.
    bool ran = false;
    auto finished = std::make_unique<Worker>([&](Worker&) { ran = true; });
    finished->Start();
    while (!finished->Finished()) std::this_thread::yield();
    finished.reset();
    EXPECT_TRUE(ran);
}

class NotSuspended : public plat::Thread {
public:
    // Asks for an immediate start, which the base class refuses with an assertion error.
    NotSuspended() : Thread(false) {}

protected:
    void Execute() override {}
};

TEST_F(ThreadTest, SynchronizeOnTheMainThreadRunsAtOnceAndThreadsStartSuspended) {
    int n = 0;
    Worker w([](Worker&) {});
    // The worker was not started. On the main thread the call has to run directly, since queueing
    // it would make the thread wait for itself.
    w.Synchronize([&] { ++n; });
    EXPECT_EQ(n, 1);
    EXPECT_THROW(NotSuspended{}, plat::EAssertionFailed);
}

}  // namespace
