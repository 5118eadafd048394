// The hack ended by a signal at a random moment of its start-up, or just as one of its
// shared-memory segments appears, many times over: each time it ends at once by that signal,
// and afterwards no segment any of them made is left (the kernel's list that ipcs -m shows,
// read from /proc/sysvipc/shm).
#include <gtest/gtest.h>
#include <sys/shm.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Xlib last: its macros would break the names above.
#include "XServer.h"

namespace {

using x11test::Child;
using x11test::PollUntil;
using x11test::Xvfb;

const std::string kProgram = MARETO_BINARY_DIR "/mareto";
constexpr int kRounds = 100;

// The ids of the segments whose creator is one of pids.
std::vector<int> SegmentsMadeBy(const std::set<pid_t>& pids) {
    std::ifstream in("/proc/sysvipc/shm");
    std::string line;
    std::getline(in, line);  // the heading
    std::vector<int> ids;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        long key = 0, perms = 0, size = 0;
        int id = 0;
        pid_t cpid = 0;
        if (fields >> key >> id >> perms >> size >> cpid && pids.count(cpid) != 0) ids.push_back(id);
    }
    return ids;
}

TEST(Signals, AtAnyMomentOfStartUpEndTheHackAndLeaveNoSegment) {
    const unsigned seed =
        std::getenv("MARETO_SIGNAL_SEED") != nullptr
            ? static_cast<unsigned>(std::strtoul(std::getenv("MARETO_SIGNAL_SEED"), nullptr, 10))
            : std::random_device{}();
    SCOPED_TRACE(testing::Message() << "MARETO_SIGNAL_SEED=" << seed);
    std::mt19937 random(seed);
    // The hacks inherit what this process does with the signals: the default, unblocked, even
    // when the tests run under nohup or with a blocked mask.
    sigset_t mask;
    sigemptyset(&mask);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        std::signal(sig, SIG_DFL);
        sigaddset(&mask, sig);
    }
    pthread_sigmask(SIG_UNBLOCK, &mask, nullptr);

    std::set<pid_t> pids;
    {
        Xvfb server;
        const std::map<std::string, std::optional<std::string>> env{{"DISPLAY", server.Name()},
                                                                    {"XSCREENSAVER_WINDOW", std::nullopt}};
        const std::vector<std::string> argv{kProgram, "-root", "-count", "4", "-speed", "300"};

        // How long start-up lasts here, up to the first trains on screen: the moments to pick from.
        Display* dpy = XOpenDisplay(server.Name().c_str());
        ASSERT_NE(dpy, nullptr);
        const auto start = std::chrono::steady_clock::now();
        {
            Child first(argv, env);
            pids.insert(first.Pid());
            ASSERT_TRUE(PollUntil(
                [&] { return x11test::HasContent(dpy, DefaultRootWindow(dpy), 0, 0, 1280, 1024); }));
        }
        XCloseDisplay(dpy);
        const auto startUp =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        std::uniform_int_distribution<long> moment(0, startUp.count() * 3 / 2);
        const int signals[] = {SIGTERM, SIGINT, SIGHUP};
        std::uniform_int_distribution<int> which(0, 2);

        for (int round = 0; round < kRounds; ++round) {
            const int sig = signals[which(random)];
            const long at = moment(random);
            Child hack(argv, env);
            pids.insert(hack.Pid());
            if (round % 2 == 0) {
                // The random moment itself: no condition to wait for.
                std::this_thread::sleep_for(std::chrono::microseconds(at));
            } else {
                // The moment a segment of its exists, before it can have been marked for removal
                // if the marking waits for anything.
                const auto end = std::chrono::steady_clock::now() + x11test::kDeadline;
                while (SegmentsMadeBy({hack.Pid()}).empty() && !hack.Ended() &&
                       std::chrono::steady_clock::now() < end) {
                }
            }
            ::kill(hack.Pid(), sig);
            ASSERT_TRUE(hack.WaitEnded()) << "round " << round << ": signal " << sig << " at " << at << " us";
            EXPECT_TRUE(WIFSIGNALED(hack.ExitStatus()) && WTERMSIG(hack.ExitStatus()) == sig)
                << "round " << round << ": status " << hack.ExitStatus() << " " << hack.Err();
        }
    }  // the server goes, and every attachment of its: what is left was never marked for removal
    const std::vector<int> left = SegmentsMadeBy(pids);
    EXPECT_TRUE(left.empty()) << left.size() << " segments left behind";
    for (const int id : left) ::shmctl(id, IPC_RMID, nullptr);
}

}  // namespace
