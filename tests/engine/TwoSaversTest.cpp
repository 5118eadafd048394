// Two savers for two screens of different sizes in one process, each made through OutputSaver as
// the Linux programs make one per output, their workers let through one step at a time in an
// order fixed here. Every step of each engine is written down and compared, line by line, with
// the trace committed beside this file: one screen's formations, lanes or pixels taking anything
// from the other's shows as a changed line. MARETO_REGENERATE_TRACE=1 writes the trace anew.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "EngineHarness.h"
#include "app/OutputSaver.h"
#include "engine/RandLib.h"
#include "engine/UthrScrSrv.h"
#include "platform/Application.h"
#include "platform/memory/InMemory.h"
#include "platform/RunMode.h"
#include "platform/Thread.h"
#include "settings/SettingsSource.h"
#include "ui/UfrmScrSrv.h"

namespace enginetest {
namespace {

using namespace std::chrono_literals;

constexpr auto kDeadline = 60s;

std::filesystem::path TracePath() {
    return std::filesystem::path(MARETO_SOURCE_DIR) / "tests" / "engine" / "data" / "two-savers.trace";
}

// Lets one worker through its pause once per permit; an engine asked to stop goes through.
class Gate {
public:
    void Pass(const plat::Thread& engine) {
        std::unique_lock lock(mutex_);
        // Polled: the engine's stop request wakes its own pause, not this one.
        while (permits_ == 0 && !engine.Terminated()) wake_.wait_for(lock, 1ms);
        if (permits_ > 0) --permits_;
    }
    void Open() {
        {
            const std::lock_guard lock(mutex_);
            ++permits_;
        }
        wake_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    int permits_ = 0;
};

// Counts the synchronised calls queued so far, through the queue's wake-up.
class Queued {
public:
    Queued() {
        plat::SetSynchronizeWakeup([this] {
            {
                const std::lock_guard lock(mutex_);
                ++count_;
            }
            wake_.notify_all();
        });
    }
    ~Queued() { plat::SetSynchronizeWakeup(nullptr); }
    Queued(const Queued&) = delete;
    Queued& operator=(const Queued&) = delete;

    // Until `count` calls have been queued in all.
    [[nodiscard]] bool Reach(int count) {
        std::unique_lock lock(mutex_);
        return wake_.wait_for(lock, kDeadline, [&] { return count_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    int count_ = 0;
};

std::uint64_t Fnv1a(const plat::Bitmap& picture) {
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (const plat::Pixel p : picture.Pixels()) {
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (p >> shift) & 0xFFu;
            hash *= 0x100000001B3u;
        }
    }
    return hash;
}

// What an engine's formations are after one of its steps: one line of the trace.
struct EngineView {
    std::int32_t FormationCount;
    const std::array<TPoint, MaxFormations>& Positions;
    const std::array<std::int32_t, MaxFormations>& Directions;
    const std::array<std::int32_t, MaxFormations>& LaneTops;
    std::int32_t DrawIndex;
    std::int32_t ScreenClientHeight;
};

std::string Describe(const std::string& name, int step, const EngineView& v, const TfrmScrSrv& form) {
    std::ostringstream line;
    line << name << ' ' << step << " count=" << v.FormationCount << " draw=" << v.DrawIndex
         << " height=" << v.ScreenClientHeight;
    for (std::size_t i = 0; i < MaxFormations; ++i) {
        line << " | " << v.Positions[i].X << ',' << v.Positions[i].Y << " dir=" << v.Directions[i]
             << " lane=" << v.LaneTops[i];
        if (i < form.FStrips.size()) {
            const plat::Image& strip = *form.FStrips[i];
            line << " strip=" << strip.Width() << 'x' << strip.Height() << '@' << strip.Top() << ':'
                 << std::hex << Fnv1a(strip.Picture()) << std::dec;
        }
    }
    return line.str();
}

// One saver of the pair, with the gate its worker waits at.
struct Screen {
    std::string Name;
    std::unique_ptr<OutputSaver> Saver;
    Gate Steps;
    int Taken = 0;
};

class TwoSaversTest : public testing::Test {
protected:
    void SetUp() override {
        plat::MarkMainThread();
        plat::Application::Instance().Initialize();
        plat::mem::ResetApplication();
        savedClock_ = LfsrClock();
        LfsrClock() = LfsrClockSource{&NoCounter, &NoTicks};
        LfsrState = 0x2545F491u;
        IsPreview = false;
        PreviewParent = 0;
        plat::mem::SetResourceDirectory(CatalogueSpriteDir());
        // Each engine starts held, as behind a dark display, so that its pause can be replaced
        // before its worker first reaches it.
        plat::mem::DisplayOffAtStart() = true;
    }

    void TearDown() override {
        for (Screen* s : {&a_, &b_}) {
            if (s->Saver) s->Saver->Stop();
            s->Saver.reset();
        }
        plat::mem::DisplayOffAtStart() = false;
        plat::mem::Log() = plat::mem::WindowApiLog{};
        plat::mem::ResetApplication();
        LfsrClock() = savedClock_;
        frmScrSrv = nullptr;
    }

    // A saver for a screen of width x height; its worker then waits at the screen's gate.
    void Make(Screen& s, const char* name, std::int32_t width, std::int32_t height) {
        auto& metrics = plat::mem::Log().Metrics;
        metrics[plat::SystemMetric::CxVirtualScreen] = width;
        metrics[plat::SystemMetric::CyVirtualScreen] = height;
        metrics[plat::SystemMetric::CxScreen] = width;
        metrics[plat::SystemMetric::CyScreen] = height;
        s.Name = name;
        s.Saver = std::make_unique<OutputSaver>(settings::FixedSource(settings::Values{4, 300, 0x7FFFFFFF}));
        ASSERT_TRUE(plat::mem::ShownErrors().empty()) << plat::mem::ShownErrors().front();
        TthrScrSrv* engine = s.Saver->Form()->FEngine;
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(engine->Paused());
        engine->FPause = [&s, engine](std::int32_t) { s.Steps.Pass(*engine); };
        engine->SetPaused(false);
        Record(s);
    }

    // Lets the screen's worker queue one step.
    void Queue(Screen& s) {
        s.Steps.Open();
        ASSERT_TRUE(queued_.Reach(++calls_)) << s.Name << " never asked for its step";
        ++s.Taken;
    }

    void Serve() { ASSERT_TRUE(plat::CheckSynchronize()); }

    void Record(Screen& s) {
        const TfrmScrSrv& form = *s.Saver->Form();
        const TthrScrSrv& e = *form.FEngine;
        trace_.push_back(Describe(s.Name, s.Taken,
                                  EngineView{e.FormationCount, e.Positions, e.Directions, e.LaneTops,
                                             e.DrawIndex, e.ScreenClientHeight},
                                  form));
    }

    // One step of each screen in `order`, all queued before any is served.
    void Together(const std::vector<Screen*>& order) {
        for (Screen* s : order) Queue(*s);
        Serve();
        for (Screen* s : order) Record(*s);
    }

    Screen a_;
    Screen b_;
    std::vector<std::string> trace_;

private:
    LfsrClockSource savedClock_{};
    Queued queued_;
    int calls_ = 0;
};

TEST_F(TwoSaversTest, EachEngineKeepsItsOwnFormations) {
    // The second screen is not taller than the small-screen limit: two formations against four.
    Make(a_, "A", 1920, 1080);
    Make(b_, "B", 1280, 600);
    for (int round = 0; round < 30; ++round) {
        Together({&a_});
        Together({&b_});
        Together({&a_, &b_});
        Together({&b_, &a_});
        Together({&b_});
        Together({&a_});
        Together({&a_});
    }
    // A stops with its own step and B's queued: its wait serves both, and B goes on alone.
    Queue(a_);
    Queue(b_);
    a_.Saver->Stop();
    trace_.push_back("A stopped");
    Record(b_);
    for (int step = 0; step < 60; ++step) Together({&b_});
    b_.Saver->Stop();
    trace_.push_back("B stopped");
    EXPECT_TRUE(plat::mem::ShownErrors().empty());

    const char* regenerate = std::getenv("MARETO_REGENERATE_TRACE");
    if (regenerate != nullptr && regenerate[0] != '\0') {
        std::filesystem::create_directories(TracePath().parent_path());
        std::ofstream out(TracePath(), std::ios::binary);
        for (const std::string& line : trace_) out << line << '\n';
        ASSERT_TRUE(out.good()) << "cannot write " << TracePath();
        GTEST_SKIP() << "wrote " << TracePath();
    }
    std::ifstream in(TracePath(), std::ios::binary);
    ASSERT_TRUE(in.good()) << "no trace at " << TracePath() << "; MARETO_REGENERATE_TRACE=1 writes it";
    std::vector<std::string> expected;
    for (std::string line; std::getline(in, line);) expected.push_back(line);
    for (std::size_t i = 0; i < std::min(expected.size(), trace_.size()); ++i) {
        ASSERT_EQ(trace_[i], expected[i]) << "first difference at line " << i + 1;
    }
    EXPECT_EQ(trace_.size(), expected.size()) << "the trace has another length";
}

}  // namespace
}  // namespace enginetest
