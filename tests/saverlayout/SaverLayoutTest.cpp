// Desks of monitors at one or several DPIs, and the windows the saver plans for them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ui/SaverLayout.h"

namespace {

using plat::MonitorInfo;
using plat::Rect;

// One row of the table: the three inputs of PlanSaverLayout, then the plan expected from them. The
// rows are brace-initialised by position, so reordering the fields means reordering every row.
struct Desk {
    // Also becomes the test's name suffix, so it must be unique and hold only characters that
    // GoogleTest allows there.
    const char* Name;
    // Rectangles share the virtual screen's coordinates, so a monitor left of or above the primary
    // has negative ones. The list may be empty.
    std::vector<MonitorInfo> Monitors;
    Rect VirtualScreen;
    // Decides Tall when one window covers everything: 600 gives false, 768 gives true. With a
    // window for each monitor, that monitor's own height decides instead, so a 600-row monitor
    // beside a 1200-row primary is not tall.
    std::int32_t PrimaryHeight;
    // True when monitors that have an area differ in DPI. Two at 144 give false and one window
    // over the virtual screen; 96 beside 144 gives true.
    bool PerMonitor;
    // In the order of Monitors when PerMonitor is true, otherwise a single entry. With no monitors
    // at all, that entry takes the virtual screen at 96 DPI and scale 1.
    std::vector<SaverPlace> Windows;
    // GoogleTest finds this by argument-dependent lookup and prints the name in place of the row's
    // raw bytes.
    friend void PrintTo(const Desk& d, std::ostream* os) { *os << d.Name; }
};

class Layout : public testing::TestWithParam<Desk> {};

TEST_P(Layout, PlansTheWindowsOfTheDesk) {
    const Desk& d = GetParam();
    const SaverLayout layout = PlanSaverLayout(d.Monitors, d.VirtualScreen, d.PrimaryHeight);
    EXPECT_EQ(layout.PerMonitor, d.PerMonitor);
    // Must stop the test on a mismatch, because the loop below indexes both lists by the expected
    // size.
    ASSERT_EQ(layout.Windows.size(), d.Windows.size());
    // Windows are compared by index, so a plan with the right windows in another order fails.
    for (std::size_t i = 0; i < d.Windows.size(); ++i) {
        SCOPED_TRACE("window " + std::to_string(i));
        const SaverPlace& got = layout.Windows[i];
        const SaverPlace& want = d.Windows[i];
        EXPECT_EQ(got.Bounds, want.Bounds);
        EXPECT_EQ(got.Dpi, want.Dpi);
        // The scale is DPI / 96 rounded to the nearest integer, halves upwards: 120 is 1.25 and
        // gives 1, 144 is 1.5 and gives 2, 240 is 2.5 and gives 3.
        EXPECT_EQ(got.PixelScale, want.PixelScale);
        EXPECT_EQ(got.Tall, want.Tall);
    }
}

// A laptop of 2880 × 1800 beside a monitor of 1920 × 1080, either side, and other desks.
INSTANTIATE_TEST_SUITE_P(
    Desks, Layout,
    testing::Values(Desk{"OneDpiTwoMonitors",
                         {{{0, 0, 1920, 1080}, 144}, {{1920, -200, 3840, 1000}, 144}},
                         {0, -200, 3840, 1080},
                         1080,
                         false,
                         {{{0, -200, 3840, 1080}, 144, 2, true}}},
                    Desk{"OneSmallMonitor",
                         {{{0, 0, 800, 600}, 96}},
                         {0, 0, 800, 600},
                         600,
                         false,
                         {{{0, 0, 800, 600}, 96, 1, false}}},
                    Desk{"NoMonitors", {}, {0, 0, 1024, 768}, 768, false, {{{0, 0, 1024, 768}, 96, 1, true}}},
                    Desk{"Laptop100Monitor150",
                         {{{0, 0, 1920, 1080}, 96}, {{1920, 0, 4800, 1800}, 144}},
                         {0, 0, 4800, 1800},
                         1080,
                         true,
                         {{{0, 0, 1920, 1080}, 96, 1, true}, {{1920, 0, 4800, 1800}, 144, 2, true}}},
                    Desk{"Laptop150Monitor100",
                         {{{0, 0, 2880, 1800}, 144}, {{-1920, 0, 0, 1080}, 96}},
                         {-1920, 0, 2880, 1800},
                         1800,
                         true,
                         {{{0, 0, 2880, 1800}, 144, 2, true}, {{-1920, 0, 0, 1080}, 96, 1, true}}},
                    Desk{"Laptop200Monitor100",
                         {{{0, 0, 3840, 2160}, 192}, {{3840, 0, 5120, 1024}, 96}},
                         {0, 0, 5120, 2160},
                         2160,
                         true,
                         {{{0, 0, 3840, 2160}, 192, 2, true}, {{3840, 0, 5120, 1024}, 96, 1, true}}},
                    // The 600-row rule is each monitor's: a short one beside a tall primary, and the
                    // other way round. 125 % and 250 % round as the pixel scale always does.
                    Desk{"ThreeMonitors",
                         {{{0, 0, 1920, 1200}, 120}, {{1920, 0, 2720, 600}, 96}, {{-3840, 0, 0, 2160}, 240}},
                         {-3840, 0, 2720, 2160},
                         1200,
                         true,
                         {{{0, 0, 1920, 1200}, 120, 1, true},
                          {{1920, 0, 2720, 600}, 96, 1, false},
                          {{-3840, 0, 0, 2160}, 240, 3, true}}},
                    Desk{"PortraitBesideLandscape",
                         {{{0, 0, 1024, 600}, 96}, {{1024, -600, 2224, 1320}, 192}},
                         {0, -600, 2224, 1320},
                         600,
                         true,
                         {{{0, 0, 1024, 600}, 96, 1, false}, {{1024, -600, 2224, 1320}, 192, 2, true}}},
                    // A monitor without area (being switched) plans no window and takes no part in the
                    // DPI comparison.
                    Desk{"EmptyMonitorIgnored",
                         {{{0, 0, 1920, 1080}, 96}, {{1920, 0, 1920, 0}, 144}},
                         {0, 0, 1920, 1080},
                         1080,
                         false,
                         {{{0, 0, 1920, 1080}, 96, 1, true}}}),
    [](const auto& p) { return std::string(p.param.Name); });

}  // namespace
