// The idle program's round: event sequences and the steps they give.
#include <gtest/gtest.h>

#include <vector>

#include "app/IdleCycle.h"

namespace {

using app::IdleStep;

// Shown: a saver of the cover runs on an output. IdledInhibited: idle while something the
// desktop honours holds the screen on.
enum class Event { Idled, IdledInhibited, Shown, CoverEnded };

struct Case {
    const char* Name;
    std::vector<Event> Events;
    std::vector<IdleStep> Steps;  // Shown gives no step
    bool Covered;
};

const std::vector<Case> kCases = {
    {"idle covers", {Event::Idled, Event::Shown}, {IdleStep::Cover}, true},
    {"the cover's end uncovers",
     {Event::Idled, Event::Shown, Event::CoverEnded},
     {IdleStep::Cover, IdleStep::Uncover},
     false},
    {"round after round",
     {Event::Idled, Event::Shown, Event::CoverEnded, Event::Idled, Event::Shown, Event::CoverEnded},
     {IdleStep::Cover, IdleStep::Uncover, IdleStep::Cover, IdleStep::Uncover},
     false},
    // The user nudged without ending the saver and went away again: the source says so again.
    {"idle again while covered",
     {Event::Idled, Event::Shown, Event::Idled},
     {IdleStep::Cover, IdleStep::None},
     true},
    // Every output's saver ends on the same key.
    {"every output's end",
     {Event::Idled, Event::Shown, Event::CoverEnded, Event::CoverEnded},
     {IdleStep::Cover, IdleStep::Uncover, IdleStep::None},
     false},
    {"an end with no cover", {Event::CoverEnded, Event::Idled}, {IdleStep::None, IdleStep::Cover}, false},
    // No output to cover (the lid closed): asked, not covered, and no second cover asked;
    // the output that comes is covered.
    {"no output yet", {Event::Idled, Event::Idled}, {IdleStep::Cover, IdleStep::None}, false},
    {"the output comes", {Event::Idled, Event::Idled, Event::Shown}, {IdleStep::Cover, IdleStep::None}, true},
    // Nothing of the cover could show (every surface closed, the engine failed): the round
    // ends as if input had ended it, and the next one comes.
    {"nothing shown ends the round",
     {Event::Idled, Event::CoverEnded, Event::Idled, Event::Shown},
     {IdleStep::Cover, IdleStep::Uncover, IdleStep::Cover},
     true},
    // A film holds the screen on: no cover, the next idle time is asked; once released, it covers.
    {"inhibited",
     {Event::IdledInhibited, Event::IdledInhibited, Event::Idled, Event::Shown},
     {IdleStep::Rearm, IdleStep::Rearm, IdleStep::Cover},
     true},
    {"inhibited while covered",
     {Event::Idled, Event::Shown, Event::IdledInhibited},
     {IdleStep::Cover, IdleStep::None},
     true},
    {"a late show after the end",
     {Event::Idled, Event::CoverEnded, Event::Shown},
     {IdleStep::Cover, IdleStep::Uncover},
     false},
};

TEST(IdleCycle, GivesTheStepsOfEachSequence) {
    for (const Case& c : kCases) {
        app::IdleCycle cycle;
        std::vector<IdleStep> steps;
        for (const Event e : c.Events) {
            switch (e) {
                case Event::Idled:
                    steps.push_back(cycle.Idled());
                    break;
                case Event::IdledInhibited:
                    steps.push_back(cycle.Idled(true));
                    break;
                case Event::Shown:
                    cycle.Shown();
                    break;
                case Event::CoverEnded:
                    steps.push_back(cycle.CoverEnded());
                    break;
            }
        }
        EXPECT_EQ(steps, c.Steps) << c.Name;
        EXPECT_EQ(cycle.Covered(), c.Covered) << c.Name;
    }
}

}  // namespace
