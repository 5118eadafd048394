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
    Rearm,    // cover nothing, and have the idle source count afresh
};

class IdleCycle {
public:
    // The idle source says the session has been idle for the time asked. inhibited: something
    // the desktop honours holds the screen on (a film playing), so this idle time covers
    // nothing and the next one is asked.
    [[nodiscard]] IdleStep Idled(bool inhibited = false);
    // A saver of the cover runs on an output: the cover shows. Until then (no output to cover,
    // a laptop's lid closed) the round is asked for but not covered.
    void Shown();
    // Input on the cover ended it, or nothing of it can show (the compositor closed every
    // surface, a saver's engine failed).
    [[nodiscard]] IdleStep CoverEnded();

    // Waiting for idleness: no cover asked.
    [[nodiscard]] bool Waiting() const { return state_ == State::Waiting; }
    [[nodiscard]] bool Covered() const { return state_ == State::Covered; }

private:
    enum class State { Waiting, Asked, Covered };
    State state_ = State::Waiting;
};

}  // namespace app
