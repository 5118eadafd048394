// The Linux programs' command line: settings clamped as on Windows, series by letter or mask,
// the window chosen from options and the daemon's variable, malformed input and settings that
// run no train refused with a reason; and every command line the settings program's
// description can build is taken as its labels say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../common/HackOptionCases.h"
#include "SettingsDescription.h"
#include "app/HackOptions.h"
#include "engine/Catalogue.h"
#include "settings/Settings.h"

namespace {

using app::HackProgram;
using hackcases::BadCase;
using hackcases::GoodCase;

// Puts a space after each argument, the last one too. It serves the failure messages alone, so an
// empty argument shows there only as an extra space.
std::string Joined(const std::vector<std::string>& args) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    return joined;
}

// GoogleTest takes only letters, digits and underscores in the name of a parameterised test, so
// other characters become underscores: "-count 2" gives "_count_2". Names in the case tables must
// still differ after this, since a suite may not hold the same name twice.
std::string CaseName(const char* name) {
    std::string s = name;
    for (char& ch : s) {
        // std::isalnum is undefined for a negative value, which a plain char holds for a non-ASCII
        // byte where char is signed; hence the cast.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return s;
}

// Each case through both programs' parser: the settings options are one parser's.
class GoodOptions : public testing::TestWithParam<GoodCase> {};

TEST_P(GoodOptions, GiveTheSettings) {
    const GoodCase& c = GetParam();
    for (const HackProgram program : {HackProgram::X11, HackProgram::Wayland}) {
        const app::HackOptions o = app::ParseHackOptions(c.Args, program);
        // The table's Count is compared with Formation and its Speed with MaxSpeed. The expected
        // values are those after parsing, so a case whose input gets clamped must list the clamped
        // number.
        EXPECT_EQ(o.Settings.Formation, c.Count);
        EXPECT_EQ(o.Settings.MaxSpeed, c.Speed);
        EXPECT_EQ(o.Settings.TrainMask, c.Mask);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GoodOptions, testing::ValuesIn(hackcases::kGoodCases),
                         [](const auto& i) { return CaseName(i.param.Name); });

class BadOptions : public testing::TestWithParam<BadCase> {};

TEST_P(BadOptions, AreRefusedWithTheirReason) {
    const BadCase& c = GetParam();
    for (const HackProgram program : {HackProgram::X11, HackProgram::Wayland}) {
        // Caught by hand rather than with EXPECT_THROW, because the exception is needed to build
        // the line checked below. An exception of another type leaves the test body and fails the
        // test.
        try {
            (void)app::ParseHackOptions(c.Args, program);
            ADD_FAILURE() << "accepted: " << Joined(c.Args);
        } catch (const app::UsageError& e) {
            const std::string line = app::UsageErrorLine(program, e);
            // The reason is looked for as a part of the line, so the table needs to hold only the
            // words that tell one refusal from another.
            EXPECT_NE(line.find(c.Reason), std::string::npos) << line;
            // The first newline has to be the last character: the message is one line and is
            // ended. A second newline inside it would be found earlier and fail.
            EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadOptions, testing::ValuesIn(hackcases::kBadCases),
                         [](const auto& i) { return CaseName(i.param.Name); });

TEST(HackOptions, OnlyTheX11HackTakesItsWindowOptions) {
    // Each entry is a complete, valid command line for X11, so the Wayland refusal below comes
    // from the program and not from a missing or malformed value.
    const std::vector<std::vector<std::string>> x11Only = {
        {"-root"}, {"-window-id", "0x400001"}, {"-display", ":0"}};
    for (const auto& args : x11Only) {
        EXPECT_NO_THROW((void)app::ParseHackOptions(args, HackProgram::X11)) << Joined(args);
        EXPECT_THROW((void)app::ParseHackOptions(args, HackProgram::Wayland), app::UsageError)
            << Joined(args);
    }
    // -window is the counterpart: Wayland takes it too, as a window of the program's own.
    EXPECT_EQ(app::ParseHackOptions({"-window"}, HackProgram::Wayland).Window, app::HackWindow::Own);
}

// -idle is the Wayland program's: whole seconds from 1 to the longest a 32-bit count of
// milliseconds holds, never with -window.
TEST(HackOptions, IdleTakesWholeSecondsOnWaylandAlone) {
    // Without -idle the count is 0, a value the option itself refuses, so 0 can stand for "not
    // given". One dash or two make no difference, and of two -idle options the last counts.
    const struct {
        std::vector<std::string> Args;
        std::uint32_t Seconds;
    } good[] = {
        {{}, 0},
        {{"-idle", "3"}, 3},
        {{"--idle", "1"}, 1},
        {{"-idle", "4294967"}, 4294967},
        {{"-idle", "5", "-idle", "300"}, 300},
        {{"-idle", "60", "-count", "2"}, 60},
    };
    for (const auto& c : good) {
        EXPECT_EQ(app::ParseHackOptions(c.Args, HackProgram::Wayland).IdleSeconds, c.Seconds)
            << Joined(c.Args);
    }
    // The limit follows from the milliseconds: 4294967 s is 4294967000 ms, just below 2^32 =
    // 4294967296, while 4294968 s would wrap round to 704 ms. "-5" is read as the value of -idle,
    // not as another option, and a number too long for 32 bits still gets the range message. The
    // clash with -window is refused in either order.
    const struct {
        std::vector<std::string> Args;
        const char* Reason;
    } bad[] = {
        {{"-idle"}, "-idle needs a value"},
        {{"-idle", "0"}, "from 1 to 4294967, not \"0\""},
        {{"-idle", "-5"}, "from 1 to"},
        {{"-idle", "4294968"}, "from 1 to"},
        {{"-idle", "99999999999"}, "from 1 to"},
        {{"-idle", "1.5"}, "whole number"},
        {{"-idle", "5m"}, "whole number"},
        {{"-idle", ""}, "whole number"},
        {{"-idle", "5", "-window"}, "does not go with -window"},
        {{"-window", "-idle", "5"}, "does not go with -window"},
    };
    for (const auto& c : bad) {
        try {
            (void)app::ParseHackOptions(c.Args, HackProgram::Wayland);
            ADD_FAILURE() << "taken: " << Joined(c.Args);
        } catch (const app::UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << e.what();
        }
    }
    // The X11 program's refusal has to name the program that does take the option.
    try {
        (void)app::ParseHackOptions({"-idle", "5"}, HackProgram::X11);
        ADD_FAILURE() << "the X11 hack took -idle";
    } catch (const app::UsageError& e) {
        EXPECT_NE(std::string(e.what()).find("mareto-wayland"), std::string::npos) << e.what();
    }
}

TEST(HackOptions, RefusesMalformedWindowOptions) {
    const std::vector<std::vector<std::string>> bad = {
        {"-window-id"}, {"-window-id", "0"}, {"-window-id", "0xZZ"}, {"-window-id", "-5"}, {"-display"},
    };
    for (const auto& args : bad) {
        // No program is named here. The default takes -root and -window-id, as the next test
        // shows, so these are refused for their missing or bad values.
        EXPECT_THROW((void)app::ParseHackOptions(args), app::UsageError) << Joined(args);
    }
}

TEST(HackOptions, ChoosesTheWindow) {
    using app::HackWindow;
    // The rows fix the precedence: -window-id beats the daemon's variable, the variable beats
    // -root and a bare command line, and -window beats the variable. Of -window and -root the
    // later one counts. Ids may be hexadecimal or decimal; 44040199 is 0x2a00007.
    struct Case {
        std::vector<std::string> Args;
        const char* DaemonWindow;
        app::WindowChoice Expected;
    } cases[] = {
        {{}, nullptr, {HackWindow::Own, 0}},
        {{"-root"}, nullptr, {HackWindow::Root, 0}},
        {{"-root"}, "0x2a00007", {HackWindow::Id, 0x2a00007}},
        {{}, "44040199", {HackWindow::Id, 44040199}},
        {{"-window-id", "0x400001"}, "0x2a00007", {HackWindow::Id, 0x400001}},
        {{"-window-id", "4194305"}, nullptr, {HackWindow::Id, 4194305}},
        {{"-window"}, "0x2a00007", {HackWindow::Own, 0}},
        {{"-window", "-root"}, nullptr, {HackWindow::Root, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::ChooseWindow(app::ParseHackOptions(c.Args), c.DaemonWindow), c.Expected)
            << (c.Args.empty() ? "" : c.Args[0]) << " / " << (c.DaemonWindow ? c.DaemonWindow : "-");
    }
    // -root parses by itself, as above, so the refusal comes from ChooseWindow reading the
    // variable's value.
    EXPECT_THROW((void)app::ChooseWindow(app::ParseHackOptions({"-root"}), "window"), app::UsageError);
}

TEST(HackOptions, UsageNamesEverySeriesWithTrainsAndOnlyTheProgramsOptions) {
    for (const HackProgram program : {HackProgram::X11, HackProgram::Wayland}) {
        const std::string usage = app::HackUsage(program);
        // The letters must stand together in this order; a gap or another order fails.
        EXPECT_NE(usage.find("ABCDFGHJLNPQSTUV"), std::string::npos) << usage;
        // Compares two truths: the X11 text must mention -root and the Wayland text must not.
        EXPECT_EQ(usage.find("-root") != std::string::npos, program == HackProgram::X11) << usage;
    }
}

// The daemon's settings program builds a command line from the description: every switch it
// can add must be one the program takes and must do what its label says, at every end of the
// numbers and with each check box on and off.
TEST(SettingsDescription, EveryCommandLineItBuildsIsTakenAsLabelled) {
    const x11test::SettingsDescription d = x11test::ReadSettingsDescription();
    // The loops below vary speed and count alone, so a further number in the description has to
    // stop the test here rather than go untried.
    ASSERT_EQ(d.Numbers.size(), 2u);
    const auto& speed = d.Numbers.at("speed");
    EXPECT_EQ(speed.Label, "最高進行速度");
    EXPECT_EQ(speed.Low, settings::kMinAddition);
    EXPECT_EQ(speed.High, settings::kMaxAddition);
    EXPECT_EQ(speed.Default, settings::kDefaultAddition);
    const auto& count = d.Numbers.at("count");
    EXPECT_EQ(count.Label, "走行編成数");
    EXPECT_EQ(count.Low, settings::kMinFormation);
    EXPECT_EQ(count.High, settings::kMaxFormation);
    EXPECT_EQ(count.Default, settings::kDefaultFormation);

    // The series each box stands for, by its label.
    std::vector<std::int32_t> bits;
    std::int32_t seen = 0;
    for (const auto& box : d.Boxes) {
        // Stays -1 when no caption equals the label; the assertion then ends the test before the
        // value is used as an index.
        std::int32_t series = -1;
        for (std::int32_t k = 0; k < SeriesTotal; ++k) {
            if (SeriesCaptions[static_cast<std::size_t>(k)] == box.Label) series = k;
        }
        ASSERT_GE(series, 0) << box.Label;
        // bits runs parallel to d.Boxes: bits[i] is the mask bit of box i, which the loop over off
        // relies on.
        bits.push_back(SeriesBits[static_cast<std::size_t>(series)]);
        seen |= bits.back();
    }
    // A series left without a box, or a box for a series outside the default mask, makes the two
    // differ.
    EXPECT_EQ(seen, settings::kDefaultTrainMask) << "one check box per series with trains";

    const std::size_t n = d.Boxes.size();
    // True means that the box is cleared. With the loop below this gives 1 + 2n choices: all on,
    // each box alone off, each box alone on. Three boxes make 7 choices, and 63 command lines with
    // the three speeds and three counts.
    std::vector<std::vector<bool>> offs = {std::vector<bool>(n, false)};  // every box on
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<bool> oneOff(n, false), oneOn(n, true);
        oneOff[i] = true;
        oneOn[i] = false;
        offs.push_back(oneOff);
        offs.push_back(oneOn);
    }
    for (const int s : {speed.Low, speed.Default, speed.High}) {
        for (const int c : {count.Low, count.Default, count.High}) {
            for (const auto& off : offs) {
                const auto args = d.CommandLine({{"speed", s}, {"count", c}}, off);
                // Worked out apart from the parser: all series, less the bit of each cleared box.
                // With bits 1, 2 and 4, clearing the second gives 7 & ~2 = 5.
                std::int32_t mask = settings::kDefaultTrainMask;
                for (std::size_t i = 0; i < n; ++i) {
                    if (off[i]) mask &= ~bits[i];
                }
                try {
                    const auto o = app::ParseHackOptions(args);
                    EXPECT_EQ(o.Settings.MaxSpeed, s) << Joined(args);
                    EXPECT_EQ(o.Settings.Formation, c) << Joined(args);
                    EXPECT_EQ(o.Settings.TrainMask, mask) << Joined(args);
                } catch (const app::UsageError& e) {
                    // Caught inside the loops so that one refused command line is reported with
                    // its arguments and the others are still tried.
                    ADD_FAILURE() << Joined(args) << ": " << e.what();
                }
            }
        }
    }
    // Every box cleared leaves no train: refused with its reason, not a black screen.
    EXPECT_THROW((void)app::ParseHackOptions(d.CommandLine({}, std::vector<bool>(n, true))), app::UsageError);
}

}  // namespace
