#include "platform/CanvasBuffers.h"

#include "platform/Checked.h"

namespace plat {

std::optional<CanvasBuffers::Plan> CanvasBuffers::Begin(const std::array<bool, kCount>& held,
                                                         std::uint64_t commits) {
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
    plan.Whole = checked::At(fresh_, *slot) || !shown_;
    if (!plan.Whole) {
        plan.Damage = checked::At(drawn_, *slot);
        if (*shown_ != *slot) {
            const std::vector<Rect>& shown = checked::At(drawn_, *shown_);
            plan.Damage.insert(plan.Damage.end(), shown.begin(), shown.end());
        }
        // Cleared too where the surface shows pictures: whatever the buffer held there is redrawn.
        plan.Clear = plan.Damage;
    }
    return plan;
}

void CanvasBuffers::Attached(std::size_t slot, std::vector<Rect> drawn, std::uint64_t commits) {
    checked::At(drawn_, slot) = std::move(drawn);
    checked::At(fresh_, slot) = false;
    pending_ = slot;
    pendingAt_ = commits;
}

}  // namespace plat
