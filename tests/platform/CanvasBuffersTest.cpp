// A canvas's two buffers through steps the way compositors treat them: whatever the trains did,
// whichever commits were held back and whenever the compositor let go of a buffer, every
// buffer committed holds exactly that step's trains on black, and no step draws into a buffer
// the compositor still holds.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/CanvasBuffers.h"

namespace {

using plat::CanvasBuffers;
using plat::Rect;

constexpr std::int32_t kWidth = 16;
constexpr std::int32_t kHeight = 3;
using Picture = std::array<int, kWidth * kHeight>;

void Paint(Picture& p, const Rect& r, int value) {
    for (std::int32_t y = r.Top; y < r.Bottom; ++y) {
        for (std::int32_t x = r.Left; x < r.Right; ++x) p[static_cast<std::size_t>(y * kWidth + x)] = value;
    }
}

// What the compositor lets go of before a step.
enum class LetGo {
    Others,  // the buffers it does not show, as double buffering goes
    None,    // nothing: it is late
    Shown,   // only the one it shows, having copied it; it keeps the first buffer for good
};

struct Step {
    std::vector<Rect> Trains;  // where this step draws them
    bool Committed = true;     // false: the frame was still pending, the commit waits
    LetGo Release = LetGo::Others;
};

struct Model {
    CanvasBuffers book;
    // Garbage until first drawn: a buffer's memory is whatever the pool held.
    std::array<Picture, 2> buffers{};
    std::array<bool, 2> held{};
    int attached = -1;
    int shown = -1;
    std::uint64_t commits = 0;

    Model() {
        for (Picture& b : buffers) b.fill(-1);
    }

    void Release(LetGo how) {
        for (std::size_t i = 0; i < held.size(); ++i) {
            const bool isShown = static_cast<int>(i) == shown;
            if (static_cast<int>(i) == attached) continue;  // never committed: nothing to let go
            if ((how == LetGo::Others && !isShown) || (how == LetGo::Shown && isShown)) held[i] = false;
        }
    }

    // Whether a buffer was free to draw.
    bool Draw(const std::vector<Rect>& trains, int value) {
        const auto plan = book.Begin(held, commits);
        if (!plan) return false;
        const int slot = static_cast<int>(plan->Slot);
        EXPECT_TRUE(!held[plan->Slot] || slot == attached) << "drew into buffer " << slot << " the compositor holds";
        Picture& b = buffers[plan->Slot];
        if (plan->Whole) b.fill(0);
        for (const Rect& r : plan->Clear) Paint(b, r, 0);
        for (const Rect& r : trains) Paint(b, r, value);
        book.Attached(plan->Slot, trains, commits);
        attached = slot;
        held[plan->Slot] = true;  // as the canvas marks it: the compositor's from the attach on
        return true;
    }

    // The buffer that goes on screen.
    const Picture* Commit() {
        if (attached < 0) return nullptr;
        shown = attached;
        attached = -1;
        ++commits;
        return &buffers[static_cast<std::size_t>(shown)];
    }
};

Rect Train(std::int32_t x, std::int32_t row = 0) {
    return Rect{x, row, x + 4, row + 1};
}

struct Case {
    std::string name;
    std::vector<Step> steps;
    std::size_t skipped = 0;  // steps that find no buffer free
};

TEST(CanvasBuffersTest, EveryBufferCommittedHoldsJustItsStepsTrains) {
    const std::vector<Case> cases = {
        {"a train moving right", {{{Train(0)}}, {{Train(1)}}, {{Train(2)}}, {{Train(3)}}, {{Train(4)}}}},
        {"a train that jumps away and back", {{{Train(0)}}, {{Train(8)}}, {{Train(0)}}, {{Train(8)}}}},
        {"a train that turns back into another lane",
         {{{Train(10, 0)}}, {{Train(12, 0)}}, {{Train(12, 2)}}, {{Train(10, 2)}}}},
        {"two trains, then one gone", {{{Train(0), Train(8, 2)}}, {{Train(1), Train(9, 2)}}, {{Train(2)}}, {{}}}},
        // The frame was still pending: the next step draws into the same buffer again.
        {"commits held back",
         {{{Train(0)}}, {{Train(4)}, false}, {{Train(8)}, false}, {{Train(10)}}, {{Train(2)}}, {{Train(6)}}}},
        // The compositor keeps the older buffer: no step draws until it lets go.
        {"buffers let go late",
         {{{Train(0)}},
          {{Train(3)}},
          {{Train(6)}, true, LetGo::None},
          {{Train(9)}, true, LetGo::None},
          {{Train(1)}},
          {{Train(5)}}},
         2},
        // sway 1.7 with its pixman renderer: the first buffer stays the compositor's, every later
        // commit is copied and handed back at once.
        {"a compositor that keeps its first buffer",
         {{{Train(0)}, true, LetGo::None},
          {{Train(2)}, true, LetGo::None},
          {{Train(4)}, true, LetGo::Shown},
          {{Train(9)}, true, LetGo::Shown},
          {{Train(1)}, true, LetGo::Shown},
          {{Train(5)}, true, LetGo::Shown}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model m;
        std::size_t drawn = 0;
        int value = 0;
        std::vector<Rect> latest;
        for (const Step& s : c.steps) {
            m.Release(s.Release);
            ++value;
            if (m.Draw(s.Trains, value)) {
                ++drawn;
                latest = s.Trains;
            }
            if (!s.Committed) continue;
            const Picture* committed = m.Commit();
            if (committed == nullptr) continue;
            Picture expected{};
            for (const Rect& r : latest) Paint(expected, r, value);
            ASSERT_EQ(*committed, expected) << "step " << value;
        }
        EXPECT_EQ(drawn, c.steps.size() - c.skipped);
    }
}

TEST(CanvasBuffersTest, NothingIsDrawnWhileTheCompositorHoldsBoth) {
    CanvasBuffers book;
    const auto first = book.Begin({false, false}, 0);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->Whole);
    book.Attached(first->Slot, {Train(0)}, 0);
    // Committed (1), and the compositor still holds the other buffer from earlier.
    std::array<bool, 2> held{};
    held[first->Slot] = true;
    held[1 - first->Slot] = true;
    EXPECT_FALSE(book.Begin(held, 1));
    held[1 - first->Slot] = false;
    const auto second = book.Begin(held, 1);
    ASSERT_TRUE(second);
    EXPECT_NE(second->Slot, first->Slot);
}

}  // namespace
