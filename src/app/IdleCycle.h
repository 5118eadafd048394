#pragma once
// The idle program's round: it waits until the session has been idle long enough, covers the
// outputs, and once input on the cover ends it by the saver's own rules, removes the cover and
// waits afresh. The idle source's own word that the user is back (a compositor's "resumed")
// plays no part: only what ends the saver ends a round, so that a nudge the saver forgives
// does not lift the cover either.
namespace app {

// What the program does on an event.
enum class IdleStep {
    None,     // nothing: the event does not apply in this state
    Cover,    // cover every output with trains
    Uncover,  // remove the savers and their surfaces, and have the idle source count afresh
};

class IdleCycle {
public:
    // The idle source says the session has been idle for the time asked.
    [[nodiscard]] IdleStep Idled();
    // Input on the cover ended it (or the compositor closed a surface of it).
    [[nodiscard]] IdleStep CoverEnded();

    [[nodiscard]] bool Covered() const { return covered_; }

private:
    bool covered_ = false;
};

}  // namespace app
