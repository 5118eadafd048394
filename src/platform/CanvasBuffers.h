#pragma once
// The two buffers of a Wayland canvas (an output drawn in its own pixels): which one a step
// draws into, and what of it must be cleared first. A step draws into the buffer the surface
// does not show when the compositor has let go of it, else into the one committed if that is
// free (a compositor that copies each buffer may keep the first and hand back every later
// one). A buffer attached but not yet committed is still ours: the next step draws into it
// again. Portable, so that it is tested natively.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Bitmap.h"

namespace plat {

class CanvasBuffers {
public:
    static constexpr std::size_t kCount = 2;

    struct Plan {
        std::size_t Slot = 0;
        bool Whole = false;       // its memory was never drawn: clear all of it
        std::vector<Rect> Clear;  // else the pictures it still holds
    };

    // The buffer to draw into next, given which ones the compositor holds and how many commits
    // the surface has had; none while it holds both (the next step draws).
    [[nodiscard]] std::optional<Plan> Begin(const std::array<bool, kCount>& held, std::uint64_t commits);
    // The plan's buffer now holds pictures at `drawn` and is attached; it shows from the
    // surface's next commit on.
    void Attached(std::size_t slot, std::vector<Rect> drawn, std::uint64_t commits);

private:
    std::array<std::vector<Rect>, kCount> drawn_;
    std::array<bool, kCount> fresh_{true, true};
    std::optional<std::size_t> shown_;
    std::optional<std::size_t> pending_;
    std::uint64_t pendingAt_ = 0;
};

}  // namespace plat
