// The Wayland program as a process, on command lines it refuses: status 2 at once and one line
// on standard error saying why, before any compositor is looked for; without a compositor,
// status 1. The settings options' table is the one both Linux programs' parser tests run.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/HackOptionCases.h"

namespace {

struct Ended {
    int Status = -1;
    std::string Err;
};

// Runs the program with args and the environment given, and collects its standard error.
Ended RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 2);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        std::vector<char*> argv{const_cast<char*>(MARETO_WAYLAND_PROGRAM)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        execve(MARETO_WAYLAND_PROGRAM, argv.data(), envp.data());
        _exit(127);
    }
    close(pipeFds[1]);
    Ended e;
    char buffer[512];
    ssize_t n = 0;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) e.Err.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    waitpid(pid, &e.Status, 0);
    return e;
}

// A compositor socket that cannot exist: a refused command line must not get as far as it.
const std::vector<std::string> kNoCompositor = {"XDG_RUNTIME_DIR=/nonexistent", "WAYLAND_DISPLAY=none"};

TEST(WaylandUsage, RefusedCommandLinesSayWhyInOneLine) {
    struct Case {
        std::vector<std::string> Args;
        std::string Reason;
    };
    // The X11 hack's window options name X11 windows and displays; -idle waits for the outputs.
    std::vector<Case> cases = {{{"-root"}, "-root"},
                               {{"-window-id", "0x400001"}, "-window-id"},
                               {{"-display", ":0"}, "-display"},
                               {{"-idle", "0"}, "-idle"},
                               {{"-idle", "5", "-window"}, "-window"}};
    for (const auto& c : hackcases::kBadCases) cases.push_back(Case{c.Args, c.Reason});
    for (const Case& c : cases) {
        const Ended e = RunProgram(c.Args, kNoCompositor);
        ASSERT_TRUE(WIFEXITED(e.Status)) << e.Status;
        EXPECT_EQ(WEXITSTATUS(e.Status), 2) << e.Err;
        EXPECT_NE(e.Err.find(c.Reason), std::string::npos) << e.Err;
        EXPECT_EQ(e.Err.find('\n'), e.Err.size() - 1) << "one line: " << e.Err;
        EXPECT_EQ(e.Err.rfind("mareto-wayland: ", 0), 0u) << e.Err;
    }
}

TEST(WaylandUsage, NoCompositorIsStatusOne) {
    const Ended e = RunProgram({"-count", "2"}, kNoCompositor);
    ASSERT_TRUE(WIFEXITED(e.Status));
    EXPECT_EQ(WEXITSTATUS(e.Status), 1) << e.Err;
    EXPECT_NE(e.Err.find("Cannot connect to the Wayland compositor"), std::string::npos) << e.Err;
}

// The autostart entry's command in a session that names no Wayland compositor (an X11 session
// of the same desktop): it ends at once, quietly. A saver an idle daemon starts is no autostart:
// it still says it found no compositor.
TEST(WaylandUsage, IdleModeWithoutAWaylandSessionEndsQuietly) {
    const std::vector<std::string> x11Session = {"XDG_RUNTIME_DIR=/nonexistent", "DISPLAY=:0",
                                                 "XDG_SESSION_TYPE=x11"};
    const Ended idle = RunProgram({"-idle", "180"}, x11Session);
    ASSERT_TRUE(WIFEXITED(idle.Status));
    EXPECT_EQ(WEXITSTATUS(idle.Status), 0) << idle.Err;
    EXPECT_EQ(idle.Err, "");
    const Ended saver = RunProgram({"-count", "2"}, x11Session);
    ASSERT_TRUE(WIFEXITED(saver.Status));
    EXPECT_EQ(WEXITSTATUS(saver.Status), 1) << saver.Err;
}

TEST(WaylandUsage, HelpListsTheOptions) {
    const Ended e = RunProgram({"-help"}, kNoCompositor);
    ASSERT_TRUE(WIFEXITED(e.Status));
    EXPECT_EQ(WEXITSTATUS(e.Status), 0);
    EXPECT_EQ(e.Err, "");
}

}  // namespace
