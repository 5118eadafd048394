#include <signal.h>

#include <atomic>

#include "platform/x11/SegmentCreation.h"

namespace plat::x11 {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kIdle = 0;
constexpr int kCreating = -1;

// kIdle, kCreating, or the signal that arrived while creating. The handler may run on any
// thread, so it and the creating thread meet through this one lock-free word.
std::atomic<int> g_state{kIdle};
static_assert(std::atomic<int>::is_always_lock_free);

// Async-signal-safe: the default action, then the signal again. Inside the handler it is
// blocked until the handler returns, and then ends the process.
void EndBy(int sig) noexcept {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    raise(sig);
}

extern "C" void OnEndSignal(int sig) {
    int expected = kCreating;
    if (g_state.compare_exchange_strong(expected, sig)) return;  // the creator ends it
    // A signal already waits for the creator: that one ends the process.
    if (expected == kIdle) EndBy(sig);
}

void InstallOnce() {
    static const bool installed = [] {
        for (const int sig : kSignals) {
            struct sigaction old {};
            if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
            struct sigaction action {};
            action.sa_handler = OnEndSignal;
            sigemptyset(&action.sa_mask);
            for (const int other : kSignals) sigaddset(&action.sa_mask, other);
            action.sa_flags = SA_RESTART;
            sigaction(sig, &action, nullptr);
        }
        return true;
    }();
    (void)installed;
}

}  // namespace

SegmentCreation::SegmentCreation() {
    InstallOnce();
    g_state.store(kCreating);
}

SegmentCreation::~SegmentCreation() {
    const int arrived = g_state.exchange(kIdle);
    if (arrived > 0) EndBy(arrived);
}

}  // namespace plat::x11
