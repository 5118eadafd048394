#include "app/IdleCycle.h"

namespace app {

IdleStep IdleCycle::Idled(bool inhibited) {
    // A source may say so again while covered (the user nudged and went away again).
    if (state_ != State::Waiting) return IdleStep::None;
    if (inhibited) return IdleStep::Rearm;
    state_ = State::Asked;
    return IdleStep::Cover;
}

void IdleCycle::Shown() {
    if (state_ == State::Asked) state_ = State::Covered;
}

IdleStep IdleCycle::CoverEnded() {
    // Every output's saver reports its own end; the first one ends the round.
    if (state_ == State::Waiting) return IdleStep::None;
    state_ = State::Waiting;
    return IdleStep::Uncover;
}

}  // namespace app
