// The real worker thread: it steps with a short sleep while this thread serves its draws, and
// is stopped at arbitrary moments. Built with ThreadSanitizer, this checks that the hand-off of
// the synchronised call is the only ordering the shared formation state needs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "EngineHarness.h"
#include "platform/Application.h"
#include "base/Errors.h"
#include "platform/memory/InMemory.h"

namespace enginetest {
namespace {

class EngineThreadTest : public EngineTest {
protected:
    // Serves draws until the worker has made `draws` of them (or ended).
    static void ServeUntil(const std::atomic<int>& drawn, int draws, const TthrScrSrv& engine) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (drawn.load() < draws && !engine.Finished() && std::chrono::steady_clock::now() < deadline) {
            if (!plat::CheckSynchronize()) std::this_thread::yield();
        }
    }
};

TEST_F(EngineThreadTest, StopsCleanlyAtAnyMoment) {
    std::uint32_t pick = 12345;
    int total = 0;
    for (int round = 0; round < 12; ++round) {
        pick = pick * 1664525u + 1013904223u;
        Scene setup;
        setup.ClientWidth = 800;
        setup.ClientHeight = 700;
        setup.Addition = 300;
        setup.Seed = pick;
        TestEngine& engine = Make(setup);
        std::atomic<int> drawn{0};
        engine.BeforeDraw = [&] { drawn.fetch_add(1); };
        engine.FPause = [](std::int32_t) { std::this_thread::yield(); };
        engine.SetPriority(plat::ThreadPriority::Normal);
        engine.Start();
        ServeUntil(drawn, static_cast<int>(pick % 200), engine);
        engine.Terminate();
        engine.WaitFor();
        EXPECT_TRUE(engine.Finished());
        EXPECT_EQ(engine.FatalException(), nullptr);
        // Every draw the worker asked for was served, and a step always completes.
        EXPECT_EQ(drawn.load() % 4, 0) << round;
        total += drawn.load();
        if (drawn.load() > 0) {
            for (std::size_t i = 0; i < 4; ++i)
                EXPECT_EQ(Strip(static_cast<std::int32_t>(i)).Top(), engine.LaneTops[i]);
        }
    }
    EXPECT_GT(total, 100);
}

TEST_F(EngineThreadTest, AFailureOnTheWorkerEndsTheLoopWithoutAReport) {
    Scene setup;
    setup.Formation = 2;
    TestEngine& engine = Make(setup);
    engine.FSeriesList = {SeriesEntry{4, 0}};
    engine.FSeriesCount = 1;
    engine.Positions[1].X = -100000;
    engine.FPause = [](std::int32_t) { std::this_thread::yield(); };
    const std::int32_t x0 = engine.Positions[0].X;
    // The owner's hook hears of it once, on the main thread, with the step's own failure.
    int told = 0;
    engine.FOnStepFailed = [&told](const std::exception& e) {
        EXPECT_TRUE(plat::IsMainThread());
        EXPECT_NE(dynamic_cast<const plat::EDivByZero*>(&e), nullptr);
        ++told;
    };
    plat::mem::ShownErrors().clear();
    engine.Start();
    engine.WaitFor();
    EXPECT_EQ(told, 1);
    ASSERT_NE(engine.FatalException(), nullptr);
    EXPECT_THROW(std::rethrow_exception(engine.FatalException()), plat::EDivByZero);
    EXPECT_THAT(plat::mem::ShownErrors(), testing::IsEmpty()) << "the failure was reported";
    // Formation 0 was drawn and advanced once; formation 1 was left as it was.
    EXPECT_NE(engine.Positions[0].X, x0);
    EXPECT_EQ(engine.Positions[1].X, -100000);
}

// Paused, the worker blocks: no pass of its loop (no sleep, no hand-off, no step) until it is
// resumed, and the trains go on from where they stood. A pause that comes while a step waits
// to be served is honoured by that step.
TEST_F(EngineThreadTest, APauseHoldsTheWorkerAndTheTrainsGoOnFromWhereTheyStood) {
    Scene setup;
    setup.Addition = 300;
    TestEngine& engine = Make(setup);
    std::atomic<int> drawn{0};
    std::atomic<int> passes{0};
    engine.BeforeDraw = [&] { drawn.fetch_add(1); };
    engine.FPause = [&](std::int32_t) {
        passes.fetch_add(1);
        std::this_thread::yield();
    };
    engine.Start();
    for (int round = 0; round < 3; ++round) {
        ServeUntil(drawn, drawn.load() + 8, engine);
        // Wait for a step to be queued, so that the pause lands between the worker's look and
        // the main thread's turn in every round.
        while (!plat::SynchronizePending()) std::this_thread::yield();
        engine.SetPaused(true);
        const std::int64_t steps = engine.StepCount();
        const int draws = drawn.load();
        const auto positions = engine.Positions;
        plat::CheckSynchronize();  // the queued step, declined
        const int passesHeld = passes.load();
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        while (std::chrono::steady_clock::now() < until) {
            EXPECT_FALSE(plat::CheckSynchronize()) << "a hand-off while paused";
            std::this_thread::yield();
        }
        EXPECT_EQ(engine.StepCount(), steps);
        EXPECT_EQ(drawn.load(), draws);
        EXPECT_EQ(engine.Positions, positions);
        EXPECT_EQ(passes.load(), passesHeld) << "the paused worker went on sleeping and waking";
        engine.SetPaused(false);
        ServeUntil(drawn, draws + 4, engine);
        EXPECT_EQ(engine.StepCount(), steps + 1);
    }
    engine.SetPaused(true);
    engine.Terminate();  // a paused worker still ends at once
    engine.WaitFor();
    EXPECT_TRUE(engine.Finished());
    EXPECT_EQ(engine.FatalException(), nullptr);
}

}  // namespace
}  // namespace enginetest
