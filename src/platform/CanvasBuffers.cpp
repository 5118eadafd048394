/*
 * Begin picks a free buffer for the next step and Attached records what it then holds, so both
 * must be given the same running commit count.
 */
#include "platform/CanvasBuffers.h"

#include "base/Checked.h"

namespace plat {

std::optional<CanvasBuffers::Plan> CanvasBuffers::Begin(const std::array<bool, kCount>& held,
                                                         std::uint64_t commits) {
    // A count other than the one noted at attaching means the pending buffer has been committed,
    // so it becomes the shown one.
    if (pending_ && commits != pendingAt_) {
        shown_ = pending_;
        pending_.reset();
    }
    std::optional<std::size_t> slot = pending_;
    for (std::size_t i = 0; !slot && i < kCount; ++i) {
        if (i != shown_ && !checked::At(held, i)) slot = i;
    }
    // A compositor that copied what it shows may let go of that buffer and keep the other.
    if (!slot && shown_ && !checked::At(held, *shown_)) slot = shown_;
    if (!slot) return std::nullopt;
    Plan plan;
    plan.Slot = *slot;
    plan.Whole = checked::At(fresh_, *slot);
    // The old picture areas go out as the areas to clear.
    if (!plan.Whole) plan.Clear = checked::At(drawn_, *slot);
    return plan;
}

void CanvasBuffers::Attached(std::size_t slot, std::vector<Rect> drawn, std::uint64_t commits) {
    checked::At(drawn_, slot) = std::move(drawn);
    checked::At(fresh_, slot) = false;
    pending_ = slot;
    pendingAt_ = commits;
}

}  // namespace plat
