#pragma once
// The Linux programs' command line, in the conventions of the screen-saver daemon's hacks: the
// settings (-speed N, -count N, -series S, and -no-X to drop series X, one switch per check box
// of the daemon's settings program), -window for a window of its own, and for the X11 hack where
// else to draw (-root, -window-id ID, -display NAME, or the daemon's XSCREENSAVER_WINDOW). The
// Wayland program alone takes -idle SECONDS: it then times the session's idleness itself.
// Options may start with one dash or two.
#include <cstdint>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "settings/Settings.h"

namespace app {

// The program reading the options; only the X11 hack takes -root, -window-id and -display.
enum class HackProgram { X11, Wayland };

enum class HackWindow {
    Unset,  // no window option
    Root,   // -root
    Id,     // -window-id ID
    Own,    // -window
};

struct HackOptions {
    HackWindow Window = HackWindow::Unset;
    std::uint32_t WindowId = 0;  // HackWindow::Id
    std::string Display;         // -display NAME; empty: $DISPLAY
    // Formation (1..4) and MaxSpeed (10..300) clamped as the settings file's are; the count's
    // limit on a low screen is the engine's, as on Windows.
    settings::Values Settings;
    // -idle SECONDS (Wayland only): cover the outputs whenever the session has been idle this
    // long, for the session's whole life; 0 without the option.
    std::uint32_t IdleSeconds = 0;
    bool Help = false;
};

// The longest -idle: its milliseconds fit the compositor's 32-bit timeout.
inline constexpr std::uint32_t kMaxIdleSeconds = 4294967;

// An unknown option, a missing value or a malformed one, or settings that leave no train to run.
class UsageError : public plat::Exception {
public:
    using Exception::Exception;
};

// Refuses (UsageError) what would otherwise give a black screen: a train mask with bits beyond
// the series, or settings that leave no series with trains.
[[nodiscard]] HackOptions ParseHackOptions(const std::vector<std::string>& args,
                                           HackProgram program = HackProgram::X11);

// Where the hack draws. An explicit -window-id or -window wins; otherwise the daemon's window
// (daemonWindow: the value of XSCREENSAVER_WINDOW, or null when unset); otherwise the root
// window for -root and a window of its own without any window option. A malformed
// daemonWindow raises UsageError.
struct WindowChoice {
    HackWindow Window = HackWindow::Own;
    std::uint32_t Id = 0;
    friend bool operator==(const WindowChoice&, const WindowChoice&) = default;
};
[[nodiscard]] WindowChoice ChooseWindow(const HackOptions& options, const char* daemonWindow);

// The letter that names series k on the command line ('A' for "A系", 'T' for "支線 T型").
[[nodiscard]] char SeriesLetter(std::int32_t series);

[[nodiscard]] std::string HackProgramName(HackProgram program);
[[nodiscard]] std::string HackUsage(HackProgram program = HackProgram::X11);
// The one line a refused command line gets on standard error, newline included.
[[nodiscard]] std::string UsageErrorLine(HackProgram program, const UsageError& error);

}  // namespace app
