#pragma once
// Where the saver puts its windows on a desk. Monitors of one DPI share one window over the
// virtual screen, so that trains cross from one to the next. Monitors of different DPIs each get
// a window of their own: one pixel scale cannot suit them all, and a train drawn at one
// monitor's scale would change size halfway across.
#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/WindowApi.h"

struct SaverPlace {
    plat::Rect Bounds;  // screen coordinates
    int Dpi = 96;
    std::int32_t PixelScale = 1;
    // Tall enough for the full formation count (see settings::kSmallScreenHeight).
    bool Tall = false;
};

struct SaverLayout {
    // One window over the virtual screen (false), or one a monitor.
    bool PerMonitor = false;
    std::vector<SaverPlace> Windows;
};

// `virtualScreen` and `primaryHeight` as the system metrics report them: the one window's
// rectangle, and the height whose rule it keeps. Monitors without area are left out; without
// any, or with one DPI, the one window, at that DPI (the first monitor's, 96 without one).
[[nodiscard]] SaverLayout PlanSaverLayout(const std::vector<plat::MonitorInfo>& monitors,
                                          const plat::Rect& virtualScreen, std::int32_t primaryHeight);
