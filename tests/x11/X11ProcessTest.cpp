// The program `mareto` as the daemon and a user run it: the window it draws in for each way of
// being given one, the ways it ends (quietly, leaving no process), and its usage message.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../common/HackOptionCases.h"
#include "SettingsDescription.h"
// Xlib last: its macros would break the names above.
#include "XServer.h"
// clang-format off
#include <X11/extensions/Xrandr.h>
// clang-format on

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

// -root without the daemon on a root window spanning monitors of different heights: trains in
// lanes of each monitor's own, never in the rows a smaller monitor lacks, moving on each; at
// most two at once on a monitor up to 600 rows high. Judged on screenshots of the root.
struct Box {
    int X, Y, W, H;
};

struct MonitorCase {
    const char* Name;
    std::vector<Box> Monitors;
    std::vector<Box> Then;  // set while the hack runs, if any
};

constexpr unsigned kWideW = 3200, kWideH = 1080;

const MonitorCase kMonitorCases[] = {
    {"bottom_aligned_600_rows", {{0, 0, 1920, 1080}, {1920, 480, 1280, 600}}, {}},
    {"top_aligned", {{0, 0, 1920, 1080}, {1920, 0, 1280, 720}}, {}},
    {"changed_while_running",
     {{0, 0, 1920, 1080}, {1920, 480, 1280, 600}},
     {{0, 0, 1920, 1080}, {1920, 0, 1280, 720}}},
};

Atom MonitorName(Display* dpy, std::size_t i) {
    std::string name(1, 'M');
    name += std::to_string(i);
    return XInternAtom(dpy, name.c_str(), False);
}

// Monitors M0, M1, ...: the first takes the server's output, so that its own monitor goes.
void SetMonitors(Display* dpy, const std::vector<Box>& boxes) {
    const Window root = DefaultRootWindow(dpy);
    for (std::size_t i = 0; i < 8; ++i) {
        int count = 0;
        XRRMonitorInfo* now = XRRGetMonitors(dpy, root, False, &count);
        const Atom name = MonitorName(dpy, i);
        const bool present =
            std::any_of(now, now + count, [&](const XRRMonitorInfo& m) { return m.name == name; });
        XRRFreeMonitors(now);
        if (present) XRRDeleteMonitor(dpy, root, name);
    }
    XRRScreenResources* resources = XRRGetScreenResources(dpy, root);
    ASSERT_NE(resources, nullptr);
    ASSERT_GE(resources->noutput, 1);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        XRRMonitorInfo* m = XRRAllocateMonitor(dpy, i == 0 ? 1 : 0);
        m->name = MonitorName(dpy, i);
        m->x = boxes[i].X;
        m->y = boxes[i].Y;
        m->width = boxes[i].W;
        m->height = boxes[i].H;
        m->mwidth = boxes[i].W / 4;
        m->mheight = boxes[i].H / 4;
        if (i == 0) m->outputs[0] = resources->outputs[0];
        XRRSetMonitor(dpy, root, m);
        XRRFreeMonitors(m);
    }
    XRRFreeScreenResources(resources);
    XSync(dpy, False);
    int count = 0;
    XRRFreeMonitors(XRRGetMonitors(dpy, root, True, &count));
    ASSERT_EQ(count, static_cast<int>(boxes.size())) << "the server took the monitors";
}

// One screenshot of the root, as rows of "not black".
struct Shot {
    std::vector<std::vector<bool>> Lit;  // [y][x]
    std::vector<std::uint32_t> Pixels;
    unsigned Width = 0;
    unsigned Height = 0;
    [[nodiscard]] bool LitIn(const Box& b) const {
        for (int y = b.Y; y < b.Y + b.H; ++y)
            for (int x = b.X; x < b.X + b.W; ++x)
                if (Lit[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]) return true;
        return false;
    }
    [[nodiscard]] bool DiffersIn(const Shot& other, const Box& b) const {
        for (int y = b.Y; y < b.Y + b.H; ++y)
            for (int x = b.X; x < b.X + b.W; ++x)
                if (At(x, y) != other.At(x, y)) return true;
        return false;
    }
    [[nodiscard]] std::uint32_t At(int x, int y) const {
        return Pixels[static_cast<std::size_t>(y) * Width + static_cast<std::size_t>(x)];
    }
    // The fewest bands of 52 rows that hold every lit row of the box.
    [[nodiscard]] int Lanes(const Box& b) const {
        int lanes = 0, top = 0;
        for (int y = b.Y; y < b.Y + b.H; ++y) {
            bool lit = false;
            for (int x = b.X; x < b.X + b.W && !lit; ++x)
                lit = Lit[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            if (lit && (lanes == 0 || y >= top + 52)) {
                ++lanes;
                top = y;
            }
        }
        return lanes;
    }
};

Shot TakeShot(Display* dpy) {
    Shot s;
    s.Width = static_cast<unsigned>(DisplayWidth(dpy, DefaultScreen(dpy)));
    s.Height = static_cast<unsigned>(DisplayHeight(dpy, DefaultScreen(dpy)));
    XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, s.Width, s.Height, AllPlanes, ZPixmap);
    s.Lit.assign(s.Height, std::vector<bool>(s.Width, false));
    s.Pixels.assign(std::size_t{s.Width} * s.Height, 0);
    if (image == nullptr) return s;
    for (unsigned y = 0; y < s.Height; ++y) {
        for (unsigned x = 0; x < s.Width; ++x) {
            const auto p = static_cast<std::uint32_t>(
                XGetPixel(image, static_cast<int>(x), static_cast<int>(y)) & 0xFFFFFF);
            s.Pixels[std::size_t{y} * s.Width + x] = p;
            s.Lit[y][x] = p != 0;
        }
    }
    XDestroyImage(image);
    return s;
}

// The first lit pixel of the root outside every monitor, if any.
std::optional<std::pair<int, int>> LitInGap(const Shot& s, const std::vector<Box>& boxes) {
    for (unsigned y = 0; y < s.Height; ++y) {
        for (unsigned x = 0; x < s.Width; ++x) {
            if (!s.Lit[y][x]) continue;
            const auto inside = [&](const Box& b) {
                return static_cast<int>(x) >= b.X && static_cast<int>(x) < b.X + b.W &&
                       static_cast<int>(y) >= b.Y && static_cast<int>(y) < b.Y + b.H;
            };
            if (std::none_of(boxes.begin(), boxes.end(), inside))
                return std::pair{static_cast<int>(x), static_cast<int>(y)};
        }
    }
    return std::nullopt;
}

// Shots until every monitor has shown trains that moved (two shots a step or more apart that
// differ there, the later lit), and at least kShots of them (some forty steps): a train of one
// saver over the whole root needs a while to cross a gap. In none a lit pixel in a gap or too
// many lanes.
constexpr int kShots = 40;
void ExpectTrainsMoveOnEachMonitorOnly(Display* dpy, const std::vector<Box>& boxes, const Child& hack,
                                       bool gapsHavePixels = true) {
    std::vector<bool> moved(boxes.size(), false);
    std::optional<Shot> previous;
    int shots = 0;
    bool clean = true;
    const bool done = PollUntil([&] {
        Shot now = TakeShot(dpy);
        ++shots;
        if (const auto at = gapsHavePixels ? LitInGap(now, boxes) : std::nullopt) {
            ADD_FAILURE() << "shot " << shots << ": a train in a gap between monitors at (" << at->first
                          << ", " << at->second << "): " << std::hex << now.At(at->first, at->second)
                          << std::dec;
            clean = false;
        }
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const int most = boxes[i].H <= 600 ? 2 : 4;
            const int lanes = now.Lanes(boxes[i]);
            if (lanes > most) {
                ADD_FAILURE() << "shot " << shots << ": monitor " << i << " (" << boxes[i].H
                              << " rows) shows " << lanes << " lanes";
                clean = false;
            }
            if (previous && now.LitIn(boxes[i]) && now.DiffersIn(*previous, boxes[i])) moved[i] = true;
        }
        previous = std::move(now);
        return !clean ||
               (shots >= kShots && std::all_of(moved.begin(), moved.end(), [](bool m) { return m; }));
    });
    EXPECT_TRUE(done && clean) << hack.Err();
    for (std::size_t i = 0; i < boxes.size(); ++i) EXPECT_TRUE(moved[i]) << "trains moving on monitor " << i;
}

class OnMonitors : public testing::TestWithParam<MonitorCase> {};

TEST_P(OnMonitors, TrainsRunWithinEachMonitorAndMove) {
    const MonitorCase& c = GetParam();
    Xvfb server(std::to_string(kWideW) + "x" + std::to_string(kWideH) + "x24");
    Connection x(server);
    ASSERT_NE(x.Dpy, nullptr);
    SetMonitors(x.Dpy, c.Monitors);
    Child hack({kProgram, "-root", "-count", "4", "-speed", "300"},
               {{"DISPLAY", server.Name()}, {"XSCREENSAVER_WINDOW", std::nullopt}});
    ExpectTrainsMoveOnEachMonitorOnly(x.Dpy, c.Monitors, hack);
    if (!c.Then.empty()) {
        SetMonitors(x.Dpy, c.Then);
        // Settled once the new layout's saver shows a train where only it has rows: no other
        // monitor of before covered the new one's top rows.
        const Box fresh{c.Then[1].X, c.Then[1].Y, c.Then[1].W, c.Monitors[1].Y - c.Then[1].Y};
        ASSERT_TRUE(PollUntil([&] {
            const Shot s = TakeShot(x.Dpy);
            return s.LitIn(fresh) && !LitInGap(s, c.Then);
        })) << "a saver for the new monitor";
        ExpectTrainsMoveOnEachMonitorOnly(x.Dpy, c.Then, hack);
    }
    EXPECT_FALSE(hack.Ended()) << hack.Err();
}

std::string MonitorCaseName(const testing::TestParamInfo<MonitorCase>& i) {
    return i.param.Name;
}

INSTANTIATE_TEST_SUITE_P(Layouts, OnMonitors, testing::ValuesIn(kMonitorCases), MonitorCaseName);

// The same on a desktop made elsewhere (tools/desktop.sh: Xorg's screens joined by Xinerama,
// which has no RandR): $DISPLAY, and its monitors in MARETO_MONITORS as "X,Y,W,H X,Y,W,H".
// The x11_xinerama_monitors entry runs it; on its own it has no desktop to judge. A gap there
// belongs to no screen and has no pixels: the server's image of it is undefined (it shows
// what was last drawn in the upper screen's rows), so only the monitors are judged.
TEST(OnTheDesktopGiven, TrainsRunWithinEachMonitorAndMove) {
    const char* given = std::getenv("MARETO_MONITORS");
    if (given == nullptr) GTEST_SKIP() << "run by the x11_xinerama_monitors entry";
    std::vector<Box> boxes;
    std::istringstream in(given);
    for (std::string item; in >> item;) {
        Box b{};
        ASSERT_EQ(std::sscanf(item.c_str(), "%d,%d,%d,%d", &b.X, &b.Y, &b.W, &b.H), 4) << item;
        boxes.push_back(b);
    }
    ASSERT_GE(boxes.size(), 2u);
    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    {
        Child hack({kProgram, "-root", "-count", "4", "-speed", "300"},
                   {{"XSCREENSAVER_WINDOW", std::nullopt}});
        ExpectTrainsMoveOnEachMonitorOnly(dpy, boxes, hack, false);
        EXPECT_FALSE(hack.Ended()) << hack.Err();
    }
    XCloseDisplay(dpy);
}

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
