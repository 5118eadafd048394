/*
 * Turns the argument list into HackOptions, decides which window to draw on, and builds the usage
 * and error texts. ParseHackOptions walks the arguments once, hands each value to a small parser
 * that throws UsageError on malformed text, and checks the combination only after the last
 * argument, so the order of -series and the -no- switches does not matter. ChooseWindow then
 * weighs the parsed window option against the daemon's window. The series tables supply the
 * letters and bits throughout, so parsing and help offer the same letters.
 */
#include "app/HackOptions.h"

#include <charconv>
#include <limits>
#include <optional>
#include <string_view>

#include "engine/Catalogue.h"
#include "base/AsciiCase.h"
#include "base/Checked.h"
#include "base/StrictInt.h"

namespace app {
namespace {

// A series counts as having trains when its entry in SeriesVariants is above zero. Letters of
// other series are refused on the command line and left out of the help.
bool HasSprites(std::int32_t series) {
    return plat::checked::At(SeriesVariants, series) > 0;
}

// A decimal integer with an optional sign; one beyond 32 bits is taken as the nearest 32-bit
// value, since it is brought to the option's limit anyway.
std::int32_t ParseNumber(std::string_view option, std::string_view text) {
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits[0] == '-';
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
    // Only one sign is removed, so "+-5" fails here, as do an empty text and a lone "-". With
    // nothing but digits left, from_chars can fail only by overflow.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        throw UsageError("-" + std::string(option) + " needs a whole number, not \"" + std::string(text) +
                         "\"");
    }
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The magnitude is tested without its sign. "-3000000000" fits 64 bits but exceeds the 32-bit
    // maximum and gives the minimum; a number too long even for 64 bits takes the same way out
    // through ec.
    if (ec == std::errc::result_out_of_range || value > std::numeric_limits<std::int32_t>::max()) {
        return negative ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

// Every series' bit, with trains or not, and those of the series with trains.
std::int32_t BitsOfSeries(bool withTrainsOnly) {
    std::int32_t bits = 0;
    for (std::int32_t k = 0; k < SeriesTotal; ++k) {
        if (!withTrainsOnly || HasSprites(k)) bits |= plat::checked::At(SeriesBits, k);
    }
    return bits;
}

// Series letters ("ABCJ", any case) or the settings file's train mask ("131055", "$1FFEF").
std::int32_t ParseSeries(std::string_view text) {
    // A number is tried first and returned as it stands, so it may be 0 or hold only series
    // without trains. That passes here and is caught in ParseHackOptions once the drops are
    // applied.
    if (const auto mask = plat::TryStrToInt(text)) {
        if ((*mask & ~BitsOfSeries(false)) != 0) {
            throw UsageError("-series: the train mask " + std::string(text) + " has bits beyond the " +
                             std::to_string(SeriesTotal) + " series");
        }
        return *mask;
    }
    if (text.empty()) throw UsageError("-series needs series letters or a train mask");
    std::int32_t mask = 0;
    for (const char c : text) {
        bool known = false;
        // The loop goes on after a match, so a letter shared by several series would select all of
        // them.
        for (std::int32_t k = 0; k < SeriesTotal; ++k) {
            if (SeriesLetter(k) == plat::UpperAscii(c) && HasSprites(k)) {
                mask |= plat::checked::At(SeriesBits, k);
                known = true;
            }
        }
        if (!known)
            throw UsageError("-series: no series with trains is called \"" + std::string(1, c) + "\"");
    }
    return mask;
}

// -idle's value: whole seconds, at least one. Refused outside its range rather than brought to
// a limit as the settings are: a wait other than the one asked would only show much later.
std::uint32_t ParseIdleSeconds(std::string_view text) {
    const std::int32_t seconds = ParseNumber("idle", text);
    // ParseNumber has already brought huge numbers to the 32-bit maximum, which is still above
    // kMaxIdleSeconds and so is refused. Testing for less than 1 first keeps a negative number
    // from reaching the unsigned cast.
    if (seconds < 1 || static_cast<std::uint32_t>(seconds) > kMaxIdleSeconds) {
        throw UsageError("-idle needs a number of seconds from 1 to " + std::to_string(kMaxIdleSeconds) +
                         ", not \"" + std::string(text) + "\"");
    }
    return static_cast<std::uint32_t>(seconds);
}

// "-no-x": the series whose letter is x, or -1.
std::int32_t DroppedSeries(std::string_view name) {
    // Exactly one byte may follow "no-": "no-a" is looked up as 'A', while "no-ab" gives -1 and
    // ends as an unknown option.
    if (name.size() != 4 || name.substr(0, 3) != "no-") return -1;
    for (std::int32_t k = 0; k < SeriesTotal; ++k) {
        if (SeriesLetter(k) == plat::UpperAscii(name[3]) && HasSprites(k)) return k;
    }
    return -1;
}

// A window id as the X tools print it (0x hex) or in decimal; nullopt when malformed.
std::optional<std::uint32_t> ParseWindowId(std::string_view text) {
    int base = 10;
    // "0x2a" becomes "2a" in base 16, which is 42. A bare "0x" keeps base 10 and is refused below,
    // since parsing stops at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint32_t id = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id, base);
    // The end check refuses trailing characters, as in "12ab", which from_chars alone would accept
    // as 12. Zero is refused too, as it names no window.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || id == 0) return std::nullopt;
    return id;
}

}  // namespace

char SeriesLetter(std::int32_t series) {
    // Takes the first byte from A to Z. Bytes of multi-byte UTF-8 characters are all 0x80 or
    // above, so they cannot be mistaken for a letter.
    for (const char c : plat::checked::At(SeriesCaptions, series)) {
        if (c >= 'A' && c <= 'Z') return c;
    }
    throw plat::EAssertionFailed("series caption without a letter");
}

// Later options overwrite earlier ones, except the -no-X switches, which add up. All arguments are
// parsed even after -help, so a malformed one is still refused.
HackOptions ParseHackOptions(const std::vector<std::string>& args, HackProgram program) {
    HackOptions o;
    std::int32_t dropped = 0;
    std::string series;  // the last -series value, for the message when it names no train
    const bool x11 = program == HackProgram::X11;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg.size() < 2 || arg[0] != '-') throw UsageError("unexpected argument \"" + args[i] + "\"");
        // Strips one dash or two. "--" alone loses just one, and the "-" that remains is an
        // unknown option.
        arg.remove_prefix(arg.size() > 2 && arg[1] == '-' ? 2 : 1);
        // Consumes the next argument by advancing i, whatever it looks like: in "-speed -5" the -5
        // is the value, later clamped to the lowest speed. The explicit return type makes the
        // result a view into args; a deduced one would be a temporary string that the callers'
        // views outlive.
        auto value = [&]() -> std::string_view {
            if (i + 1 >= args.size()) throw UsageError("-" + std::string(arg) + " needs a value");
            return args[++i];
        };
        // The program test is part of the condition, so for the Wayland program -root, -window-id
        // and -display fall through to the unknown-option error.
        if (arg == "root" && x11) {
            o.Window = HackWindow::Root;
        } else if (arg == "window") {
            o.Window = HackWindow::Own;
        } else if (arg == "window-id" && x11) {
            const std::string_view text = value();
            const auto id = ParseWindowId(text);
            if (!id) throw UsageError("-window-id needs a window id, not \"" + std::string(text) + "\"");
            o.Window = HackWindow::Id;
            o.WindowId = *id;
        } else if (arg == "display" && x11) {
            o.Display = value();
        } else if (arg == "speed") {
            o.Settings.MaxSpeed = settings::ClampAddition(ParseNumber(arg, value()));
        } else if (arg == "count") {
            o.Settings.Formation = settings::ClampFormation(ParseNumber(arg, value()));
        } else if (arg == "series") {
            series = value();
            o.Settings.TrainMask = ParseSeries(series);
        } else if (arg == "idle") {
            // Answers with its own message, as the option does exist in the other program.
            if (x11) throw UsageError("-idle is mareto-wayland's: the screen-saver daemon times this hack");
            o.IdleSeconds = ParseIdleSeconds(value());
        } else if (arg == "h" || arg == "help") {
            o.Help = true;
        } else if (const std::int32_t k = DroppedSeries(arg); k >= 0) {
            dropped |= plat::checked::At(SeriesBits, k);
        } else {
            throw UsageError("unknown option \"" + args[i] + "\"");
        }
    }
    // Idle mode covers every output; a window of its own has nothing to wait for.
    if (o.IdleSeconds > 0 && o.Window == HackWindow::Own)
        throw UsageError("-idle covers every output and does not go with -window");
    // The check boxes' switches win over -series whatever their order: each only drops.
    const std::int32_t runnable = BitsOfSeries(true);
    // Taken before the drops, to tell apart two reasons for an empty choice: the -no- switches
    // removed everything, or the mask held no series with trains from the start.
    const bool chosen = (o.Settings.TrainMask & runnable) != 0;
    o.Settings.TrainMask &= ~dropped;
    // A request for help passes even when no train is left, so the usage text can still be shown.
    if (!o.Help && (o.Settings.TrainMask & runnable) == 0) {
        throw UsageError(chosen
                             ? std::string("the -no- switches drop every series chosen: no train would run")
                             : "-series " + series + " names no series with trains: no train would run");
    }
    return o;
}

WindowChoice ChooseWindow(const HackOptions& options, const char* daemonWindow) {
    switch (options.Window) {
        case HackWindow::Id:
            return WindowChoice{HackWindow::Id, options.WindowId};
        case HackWindow::Own:
            return WindowChoice{HackWindow::Own, 0};
        case HackWindow::Root:
        case HackWindow::Unset:
            break;
    }
    // Reached for -root and for no window option. An empty variable is not null, so it is refused
    // as malformed rather than treated as unset.
    if (daemonWindow != nullptr) {
        const auto id = ParseWindowId(daemonWindow);
        if (!id)
            throw UsageError("XSCREENSAVER_WINDOW does not name a window: \"" + std::string(daemonWindow) +
                             "\"");
        return WindowChoice{HackWindow::Id, *id};
    }
    return WindowChoice{options.Window == HackWindow::Root ? HackWindow::Root : HackWindow::Own, 0};
}

std::string HackProgramName(HackProgram program) {
    return program == HackProgram::X11 ? "mareto" : "mareto-wayland";
}

std::string HackUsage(HackProgram program) {
    std::string letters;
    for (std::int32_t k = 0; k < SeriesTotal; ++k) {
        if (HasSprites(k)) letters += SeriesLetter(k);
    }
    const std::string name = HackProgramName(program);
    const std::string indent(name.size() + 8, ' ');
    std::string usage = "Usage: " + name;
    if (program == HackProgram::X11) {
        usage += " [-root | -window | -window-id ID] [-display NAME]\n" + indent;
    } else {
        usage += " [-window | -idle SECONDS]";
    }
    usage += " [-speed N] [-count N] [-series S] [-no-X ...]\n";
    if (program == HackProgram::X11) {
        usage +=
            "  -root          draw on the root window, or on the daemon's window in XSCREENSAVER_WINDOW\n"
            "  -window        a window of its own (q or Esc ends it); the default without a daemon\n"
            "  -window-id ID  draw on window ID (decimal or 0x hex)\n";
    } else {
        usage +=
            "  -window        a window of its own (q or Esc ends it) instead of every output\n"
            "  -idle SECONDS  stay running: cover every output each time the session has been idle\n"
            "                 that long, until input (needs ext_idle_notifier_v1 or GNOME)\n";
    }
    return usage +
           "  -speed N       maximum speed of the trains, 10..300 (default 100)\n"
           "  -count N       trains at once, 1..4 (default 1; on a screen up to 600 pixels high\n"
           "                 3 and 4 become 1 and 2)\n"
           "  -series S      series that may run: letters of " +
           letters +
           ", or the train mask of the\n"
           "                 Windows settings file (default: every series with trains)\n"
           "  -no-X          drop series X (one switch per series letter)\n"
           "Numbers outside their range are brought to the nearest limit.\n";
}

// A missing speed value reads "mareto: -speed needs a value (mareto -help lists the options)".
std::string UsageErrorLine(HackProgram program, const UsageError& error) {
    const std::string name = HackProgramName(program);
    return name + ": " + error.what() + " (" + name + " -help lists the options)\n";
}

}  // namespace app
