// A canvas's two buffers under a model compositor that applies only the damaged pixels of each
// commit to what it shows: after every commit the output must show exactly the buffer
// committed, whatever the trains did, whichever commits were held back and whenever the
// compositor let go of a buffer.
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
    std::array<Picture, 2> buffers{};
    std::array<bool, 2> held{};
    Picture screen{};
    std::vector<Rect> damage;
    int attached = -1;
    int shown = -1;
    std::uint64_t commits = 0;
    int value = 0;

    // Whether a buffer was free to draw.
    bool Draw(const std::vector<Rect>& trains) {
        const auto plan = book.Begin(held, commits);
        if (!plan) return false;
        Picture& b = buffers[plan->Slot];
        if (plan->Whole) {
            b.fill(0);
            damage.push_back(Rect{0, 0, kWidth, kHeight});
        }
        for (const Rect& r : plan->Clear) Paint(b, r, 0);
        damage.insert(damage.end(), plan->Damage.begin(), plan->Damage.end());
        ++value;
        for (const Rect& r : trains) {
            Paint(b, r, value);
            damage.push_back(r);
        }
        book.Attached(plan->Slot, trains, commits);
        attached = static_cast<int>(plan->Slot);
        // As the canvas marks it: the compositor's from the attach on.
        held[plan->Slot] = true;
        return true;
    }

    void Release(LetGo how) {
        for (std::size_t i = 0; i < held.size(); ++i) {
            const bool isShown = static_cast<int>(i) == shown;
            if (static_cast<int>(i) == attached) continue;  // never committed: nothing to let go
            if ((how == LetGo::Others && !isShown) || (how == LetGo::Shown && isShown)) held[i] = false;
        }
    }

    void Commit() {
        if (attached < 0) return;
        for (const Rect& r : damage) {
            for (std::int32_t y = r.Top; y < r.Bottom; ++y) {
                for (std::int32_t x = r.Left; x < r.Right; ++x) {
                    const auto i = static_cast<std::size_t>(y * kWidth + x);
                    screen[i] = buffers[static_cast<std::size_t>(attached)][i];
                }
            }
        }
        damage.clear();
        shown = attached;
        attached = -1;
        ++commits;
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

TEST(CanvasBuffersTest, TheOutputShowsExactlyTheBufferCommitted) {
    const std::vector<Case> cases = {
        {"a train moving right", {{{Train(0)}}, {{Train(1)}}, {{Train(2)}}, {{Train(3)}}, {{Train(4)}}}},
        // Two steps ago it was where it is now, one step ago far away: only that step's
        // buffer knows the place to clear on screen.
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
        for (const Step& s : c.steps) {
            m.Release(s.Release);
            if (m.Draw(s.Trains)) ++drawn;
            if (s.Committed) m.Commit();
            if (m.shown >= 0) {
                ASSERT_EQ(m.screen, m.buffers[static_cast<std::size_t>(m.shown)]) << "after step " << drawn;
            }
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
