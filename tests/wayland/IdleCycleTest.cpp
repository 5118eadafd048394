// The idle program's round: event sequences and the steps they give.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/IdleCycle.h"

namespace {

using app::IdleStep;

enum class Event { Idled, CoverEnded };

struct Case {
    const char* Name;
    std::vector<Event> Events;
    std::vector<IdleStep> Steps;
};

const std::vector<Case> kCases = {
    {"idle covers", {Event::Idled}, {IdleStep::Cover}},
    {"the cover's end uncovers", {Event::Idled, Event::CoverEnded}, {IdleStep::Cover, IdleStep::Uncover}},
    {"round after round",
     {Event::Idled, Event::CoverEnded, Event::Idled, Event::CoverEnded},
     {IdleStep::Cover, IdleStep::Uncover, IdleStep::Cover, IdleStep::Uncover}},
    // The user nudged without ending the saver and went away again: the source says so again.
    {"idle again while covered", {Event::Idled, Event::Idled}, {IdleStep::Cover, IdleStep::None}},
    // Every output's saver ends on the same key.
    {"every output's end",
     {Event::Idled, Event::CoverEnded, Event::CoverEnded},
     {IdleStep::Cover, IdleStep::Uncover, IdleStep::None}},
    {"an end with no cover", {Event::CoverEnded, Event::Idled}, {IdleStep::None, IdleStep::Cover}},
};

TEST(IdleCycle, GivesTheStepsOfEachSequence) {
    for (const Case& c : kCases) {
        app::IdleCycle cycle;
        std::vector<IdleStep> steps;
        for (const Event e : c.Events)
            steps.push_back(e == Event::Idled ? cycle.Idled() : cycle.CoverEnded());
        EXPECT_EQ(steps, c.Steps) << c.Name;
        const bool covered = std::count(steps.begin(), steps.end(), IdleStep::Cover) >
                             std::count(steps.begin(), steps.end(), IdleStep::Uncover);
        EXPECT_EQ(cycle.Covered(), covered) << c.Name;
    }
}

}  // namespace
