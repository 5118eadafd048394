#pragma once
// An output's scale as a Wayland compositor tells it, in 120ths as wp_fractional_scale_v1
// does: the surface's preferred scale where the compositor offers that protocol; else the
// output's current mode against its logical size (zxdg_output_v1), which is how a compositor
// without it (sway 1.7) shows a fractional scale; else the integer wl_output scale. Plain
// arithmetic, so that it is tested without a compositor.
#include <cstdint>

namespace plat {

struct OutputScaleFacts {
    std::int32_t Integer = 1;       // wl_output.scale
    std::int32_t Preferred120 = 0;  // wp_fractional_scale_v1.preferred_scale; 0 before any
    std::int32_t ModeWidth = 0;     // the current mode, as the output is mounted
    std::int32_t ModeHeight = 0;
    bool Rotated = false;           // a transform of 90 or 270 degrees
    std::int32_t LogicalWidth = 0;  // zxdg_output_v1.logical_size; 0 before any
    std::int32_t LogicalHeight = 0;
};

inline constexpr std::int32_t kScaleOne = 120;

// The output's scale in 120ths, at least 120ths of 1.
[[nodiscard]] std::int32_t Scale120Of(const OutputScaleFacts& facts);

// Whether a scale needs buffers at the output's own pixels to stay crisp (it is no integer).
[[nodiscard]] constexpr bool IsFractional(std::int32_t scale120) {
    return scale120 % kScaleOne != 0;
}

// k, the size of a picture pixel in the output's pixels: the scale rounded as the Windows saver
// rounds a DPI, 1.25 to 1, 1.5 and 1.75 to 2.
[[nodiscard]] std::int32_t BlockScaleOf(std::int32_t scale120);

// The output's pixels for a logical length at a scale, rounded as the protocol rounds.
[[nodiscard]] std::int32_t PixelsOf(std::int32_t logical, std::int32_t scale120);

}  // namespace plat
