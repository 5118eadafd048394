/*
 * Plans the saver's windows: one over the whole virtual screen when the usable monitors share one
 * DPI, otherwise one for each of them with its own scale and height test. Monitors with empty
 * bounds or without a positive DPI are dropped before that choice, so they cannot affect it.
 */
#include "ui/SaverLayout.h"

#include <algorithm>
#include <iterator>

#include "base/Checked.h"
#include "platform/PixelScale.h"
#include "settings/Settings.h"

namespace {
bool TallFor(std::int32_t height) {
    return height > settings::kSmallScreenHeight;
}
}  // namespace

SaverLayout PlanSaverLayout(const std::vector<plat::MonitorInfo>& monitors, const plat::Rect& virtualScreen,
                            std::int32_t primaryHeight) {
    std::vector<plat::MonitorInfo> shown;
    std::copy_if(monitors.begin(), monitors.end(), std::back_inserter(shown),
                 [](const plat::MonitorInfo& m) { return !m.Bounds.Empty() && m.Dpi > 0; });
    // With no usable monitor all_of is true without calling front(), so that case also gets the
    // single window, at 96 DPI.
    const bool oneDpi = std::all_of(shown.begin(), shown.end(),
                                    [&](const plat::MonitorInfo& m) { return m.Dpi == shown.front().Dpi; });
    SaverLayout layout;
    if (oneDpi) {
        const int dpi = shown.empty() ? 96 : shown.front().Dpi;
        layout.Windows.push_back(
            SaverPlace{virtualScreen, dpi, plat::PixelScaleForDpi(dpi), TallFor(primaryHeight)});
        return layout;
    }
    layout.PerMonitor = true;
    for (const plat::MonitorInfo& m : shown) {
        layout.Windows.push_back(SaverPlace{m.Bounds, m.Dpi, plat::PixelScaleForDpi(m.Dpi),
                                            TallFor(plat::checked::Sub(m.Bounds.Bottom, m.Bounds.Top))});
    }
    return layout;
}
