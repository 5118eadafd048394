// The real worker thread: it steps with a short sleep while this thread serves its draws, and
// is stopped at arbitrary moments. Built with ThreadSanitizer, this checks that the hand-off of
// the synchronised call is the only ordering the shared formation state needs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "EngineHarness.h"
#include "platform/Application.h"
#include "platform/Errors.h"
#include "platform/InMemory.h"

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
                EXPECT_EQ(Strip(static_cast<std::int32_t>(i)).Top(), LaneTops[i]);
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
    Positions[1].X = -100000;
    engine.FPause = [](std::int32_t) { std::this_thread::yield(); };
    const std::int32_t x0 = Positions[0].X;
    plat::mem::ShownErrors().clear();
    engine.Start();
    engine.WaitFor();
    ASSERT_NE(engine.FatalException(), nullptr);
    EXPECT_THROW(std::rethrow_exception(engine.FatalException()), plat::EDivByZero);
    EXPECT_THAT(plat::mem::ShownErrors(), testing::IsEmpty()) << "the failure was reported";
    // Formation 0 was drawn and advanced once; formation 1 was left as it was.
    EXPECT_NE(Positions[0].X, x0);
    EXPECT_EQ(Positions[1].X, -100000);
}

}  // namespace
}  // namespace enginetest
