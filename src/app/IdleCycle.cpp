#include "app/IdleCycle.h"

namespace app {

IdleStep IdleCycle::Idled() {
    // A source may say so again while covered (the user nudged and went away again).
    if (covered_) return IdleStep::None;
    covered_ = true;
    return IdleStep::Cover;
}

IdleStep IdleCycle::CoverEnded() {
    // Every output's saver reports its own end; the first one ends the round.
    if (!covered_) return IdleStep::None;
    covered_ = false;
    return IdleStep::Uncover;
}

}  // namespace app
