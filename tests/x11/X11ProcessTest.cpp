// The program `mareto` as the daemon and a user run it: the window it draws in for each way of
// being given one, the ways it ends (quietly, leaving no process), and its usage message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../common/HackOptionCases.h"
#include "SettingsDescription.h"
// Xlib last: its macros would break the names above.
#include "XServer.h"

namespace {

using x11test::Child;
using x11test::PollUntil;
using x11test::Xvfb;

const std::string kProgram = MARETO_BINARY_DIR "/mareto";
constexpr unsigned kScreenW = 1280, kScreenH = 1024;
constexpr unsigned kWinW = 640, kWinH = 480;

struct Connection {
    explicit Connection(const Xvfb& server) : Dpy(XOpenDisplay(server.Name().c_str())) {}
    ~Connection() {
        if (Dpy != nullptr) XCloseDisplay(Dpy);
    }
    Display* Dpy;
};

enum class Where { GivenWindow, Root, OwnWindow };

struct WindowCase {
    const char* Name;
    std::vector<std::string> Args;  // "ID" stands for the test's window, in hex; "DEC" in decimal
    const char* DaemonWindow;       // XSCREENSAVER_WINDOW: "ID", "ROOT" or nullptr for unset
    Where Expected;
};

const WindowCase kWindowCases[] = {
    {"window_id_hex", {"-window-id", "ID"}, nullptr, Where::GivenWindow},
    {"window_id_decimal", {"-window-id", "DEC"}, nullptr, Where::GivenWindow},
    {"daemon_window_with_root", {"-root"}, "ID", Where::GivenWindow},
    {"daemon_window_alone", {}, "ID", Where::GivenWindow},
    {"window_id_over_daemon_window", {"-window-id", "ID"}, "ROOT", Where::GivenWindow},
    {"root", {"-root"}, nullptr, Where::Root},
    {"own_window_over_daemon_window", {"-window"}, "ID", Where::OwnWindow},
    {"own_window_by_default", {}, nullptr, Where::OwnWindow},
};

class WindowFound : public testing::TestWithParam<WindowCase> {};

TEST_P(WindowFound, TrainsAppearThereAndNowhereElse) {
    const WindowCase& c = GetParam();
    Xvfb server;
    Connection x(server);
    ASSERT_NE(x.Dpy, nullptr);
    const Window root = DefaultRootWindow(x.Dpy);
    const Window given = x11test::MakeWindow(x.Dpy, 0, 0, kWinW, kWinH);
    auto substitute = [&](const std::string& s) {
        if (s == "ID") return x11test::Hex(given);
        if (s == "DEC") return std::to_string(given);
        if (s == "ROOT") return x11test::Hex(root);
        return s;
    };
    std::vector<std::string> argv{kProgram, "-count", "4", "-speed", "300"};
    for (const std::string& a : c.Args) argv.push_back(substitute(a));
    std::map<std::string, std::optional<std::string>> env{{"DISPLAY", server.Name()}};
    env["XSCREENSAVER_WINDOW"] =
        c.DaemonWindow == nullptr ? std::nullopt : std::optional<std::string>(substitute(c.DaemonWindow));

    Child hack(argv, env);
    switch (c.Expected) {
        case Where::GivenWindow:
            EXPECT_TRUE(PollUntil([&] { return x11test::HasContent(x.Dpy, given, 0, 0, kWinW, kWinH); }));
            // The root's area outside that window stays as it was.
            EXPECT_FALSE(x11test::HasContent(x.Dpy, root, 0, kWinH, kScreenW, kScreenH - kWinH));
            break;
        case Where::Root:
            XUnmapWindow(x.Dpy, given);
            EXPECT_TRUE(
                PollUntil([&] { return x11test::HasContent(x.Dpy, root, 0, 0, kScreenW, kScreenH); }));
            break;
        case Where::OwnWindow: {
            Window own = 0;
            EXPECT_TRUE(PollUntil([&] {
                own = x11test::FindNamed(x.Dpy, "mareto");
                XWindowAttributes a{};
                return own != 0 && XGetWindowAttributes(x.Dpy, own, &a) != 0 &&
                       x11test::HasContent(x.Dpy, own, 0, 0, static_cast<unsigned>(a.width),
                                           static_cast<unsigned>(a.height));
            }));
            EXPECT_FALSE(x11test::HasContent(x.Dpy, given, 0, 0, kWinW, kWinH));
            break;
        }
    }
    EXPECT_FALSE(hack.Ended()) << hack.Err();
}

std::string WindowCaseName(const testing::TestParamInfo<WindowCase>& i) {
    return i.param.Name;
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowFound, testing::ValuesIn(kWindowCases), WindowCaseName);

enum class Ending { WindowDestroyed, ServerGone, KeyQ, KeyEscape, WindowManagerClose };

class Ends : public testing::TestWithParam<Ending> {};

// Each way the hack's window or its server can go, and the user's ways of closing a window of
// its own: the process ends by itself, with status 0 and nothing on standard error.
TEST_P(Ends, QuietlyAndCompletely) {
    const Ending how = GetParam();
    const bool own = how == Ending::KeyQ || how == Ending::KeyEscape || how == Ending::WindowManagerClose;
    Xvfb server;
    Connection x(server);
    ASSERT_NE(x.Dpy, nullptr);
    const Window given = own ? 0 : x11test::MakeWindow(x.Dpy, 0, 0, kWinW, kWinH);
    std::vector<std::string> argv{kProgram, "-count", "4", "-speed", "300"};
    if (own) {
        argv.push_back("-window");
    } else {
        argv.insert(argv.end(), {"-window-id", x11test::Hex(given)});
    }
    Child hack(argv, {{"DISPLAY", server.Name()}, {"XSCREENSAVER_WINDOW", std::nullopt}});

    Window win = given;
    ASSERT_TRUE(PollUntil([&] {
        if (own) win = x11test::FindNamed(x.Dpy, "mareto");
        XWindowAttributes a{};
        return win != 0 && XGetWindowAttributes(x.Dpy, win, &a) != 0 &&
               x11test::HasContent(x.Dpy, win, 0, 0, static_cast<unsigned>(a.width),
                                   static_cast<unsigned>(a.height));
    })) << "the hack draws first";

    auto sendKey = [&](KeySym sym) {
        XEvent e{};
        e.xkey.type = KeyPress;
        e.xkey.display = x.Dpy;
        e.xkey.window = win;
        e.xkey.root = DefaultRootWindow(x.Dpy);
        e.xkey.keycode = XKeysymToKeycode(x.Dpy, sym);
        e.xkey.same_screen = True;
        XSendEvent(x.Dpy, win, False, KeyPressMask, &e);
    };
    switch (how) {
        case Ending::WindowDestroyed:
            XDestroyWindow(x.Dpy, given);
            break;
        case Ending::ServerGone:
            server.Kill();
            break;
        case Ending::KeyQ:
            sendKey(XK_q);
            break;
        case Ending::KeyEscape:
            sendKey(XK_Escape);
            break;
        case Ending::WindowManagerClose: {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = win;
            e.xclient.message_type = XInternAtom(x.Dpy, "WM_PROTOCOLS", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = static_cast<long>(XInternAtom(x.Dpy, "WM_DELETE_WINDOW", False));
            XSendEvent(x.Dpy, win, False, NoEventMask, &e);
            break;
        }
    }
    if (how != Ending::ServerGone) XSync(x.Dpy, False);
    ASSERT_TRUE(hack.WaitEnded());
    EXPECT_TRUE(WIFEXITED(hack.ExitStatus())) << hack.ExitStatus();
    EXPECT_EQ(WEXITSTATUS(hack.ExitStatus()), 0);
    EXPECT_EQ(hack.Err(), "");
    if (how == Ending::ServerGone) x.Dpy = nullptr;  // its server is gone: nothing to close
}

std::string EndingName(const testing::TestParamInfo<Ending>& i) {
    const char* const names[] = {"WindowDestroyed", "ServerGone", "KeyQ", "KeyEscape", "WindowManagerClose"};
    return names[static_cast<int>(i.param)];
}

INSTANTIATE_TEST_SUITE_P(Ways, Ends,
                         testing::Values(Ending::WindowDestroyed, Ending::ServerGone, Ending::KeyQ,
                                         Ending::KeyEscape, Ending::WindowManagerClose),
                         EndingName);

// Refused command lines end at once with status 2 and one line on standard error saying why;
// a display or window that cannot be had, with status 1. The table of the settings options is
// the one the parser's test runs.
TEST(Usage, RefusedCommandLinesSayWhyInOneLine) {
    struct Case {
        std::vector<std::string> Args;
        int Code;
        std::string Message;  // in standard error
    };
    std::vector<Case> cases = {
        {{"-window-id", "zz"}, 2, "-window-id needs a window id"},
        {{"-window-id", "0x1fffffff"}, 1, "No window"},
        {{"-display", "unix:999"}, 1, "Cannot open the display"},
        {{"-idle", "300"}, 2, "-idle is mareto-wayland's"},
    };
    for (const auto& c : hackcases::kBadCases) cases.push_back(Case{c.Args, 2, c.Reason});
    Xvfb server;
    for (const Case& c : cases) {
        std::vector<std::string> argv{kProgram};
        argv.insert(argv.end(), c.Args.begin(), c.Args.end());
        Child hack(argv, {{"DISPLAY", server.Name()}, {"XSCREENSAVER_WINDOW", std::nullopt}});
        ASSERT_TRUE(hack.WaitEnded());
        const std::string err = hack.Err();
        EXPECT_EQ(WEXITSTATUS(hack.ExitStatus()), c.Code) << err;
        EXPECT_NE(err.find(c.Message), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    }
    Child help({kProgram, "-help"}, {});
    ASSERT_TRUE(help.WaitEnded());
    EXPECT_EQ(WEXITSTATUS(help.ExitStatus()), 0);
    EXPECT_NE(help.Out().find("Usage:"), std::string::npos);
}

// What the daemon's settings program runs, from its description: at the numbers' ends with one
// box left on the trains appear in the daemon's window; with every box cleared the program
// refuses at once instead of showing black.
TEST(Usage, TheSettingsProgramsCommandLinesRunOrSayWhy) {
    const x11test::SettingsDescription d = x11test::ReadSettingsDescription();
    const std::size_t n = d.Boxes.size();
    ASSERT_GT(n, 1u);
    std::vector<bool> allButLast(n, true);
    allButLast.back() = false;
    const auto& speed = d.Numbers.at("speed");
    const auto& count = d.Numbers.at("count");
    Xvfb server;
    Connection x(server);
    ASSERT_NE(x.Dpy, nullptr);
    for (const auto& numbers : {std::map<std::string, int>{{"speed", speed.High}, {"count", count.High}},
                                std::map<std::string, int>{{"speed", speed.Low}, {"count", count.Low}}}) {
        const Window given = x11test::MakeWindow(x.Dpy, 0, 0, kWinW, kWinH);
        std::vector<std::string> argv{kProgram};
        for (const std::string& a : d.CommandLine(numbers, allButLast)) argv.push_back(a);
        Child hack(argv, {{"DISPLAY", server.Name()}, {"XSCREENSAVER_WINDOW", x11test::Hex(given)}});
        EXPECT_TRUE(PollUntil([&] { return x11test::HasContent(x.Dpy, given, 0, 0, kWinW, kWinH); }))
            << hack.Err();
        EXPECT_FALSE(hack.Ended()) << hack.Err();
        XDestroyWindow(x.Dpy, given);
        XSync(x.Dpy, False);
        EXPECT_TRUE(hack.WaitEnded());
    }
    std::vector<std::string> argv{kProgram};
    for (const std::string& a : d.CommandLine({}, std::vector<bool>(n, true))) argv.push_back(a);
    Child refused(argv, {{"DISPLAY", server.Name()}, {"XSCREENSAVER_WINDOW", std::nullopt}});
    ASSERT_TRUE(refused.WaitEnded());
    EXPECT_EQ(WEXITSTATUS(refused.ExitStatus()), 2);
    EXPECT_NE(refused.Err().find("no train would run"), std::string::npos) << refused.Err();
}

}  // namespace
