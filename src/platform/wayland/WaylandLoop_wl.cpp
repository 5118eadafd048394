// The event loop: the compositor's events and the queued synchronised calls, the wake-up
// event other threads write, the other descriptor the program sleeps on (the session bus),
// and the commits of a round, each with the frame the compositor answers when it is time for
// the next.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "base/Checked.h"
#include "platform/Application.h"
#include "base/Errors.h"
#include "platform/Thread.h"
#include "platform/wayland/WaylandHostState.h"

namespace plat::wl {
namespace {

void WakeHost() {
    Wake(Host());
}

void DrainWake(HostState& h) {
    std::uint64_t count = 0;
    while (::read(h.WakeFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

void Dispatch(HostState& h) {
    if (h.Gone) return;
    if (wl_display_dispatch_pending(h.Conn.Display) < 0) MarkGone(h);
}

void ApplyChanges(HostState& h) {
    if (h.Gone) return;
    ApplyOutputChanges(h);
    ApplyIdleChanges(h);
}

LoopWait ServeExtra(HostState& h) {
    return h.Extra ? h.Extra() : LoopWait{};
}

void OnFrameDone(void* data, wl_callback* callback, std::uint32_t) {
    auto& o = *static_cast<Output*>(data);
    wl_callback_destroy(callback);
    if (o.Frame == callback) o.Frame = nullptr;
}

const wl_callback_listener kFrameListener = {&OnFrameDone};

}  // namespace

void OpenWake(HostState& h) {
    h.WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (h.WakeFd < 0) throw Exception("Cannot create the wake-up event");
    SetSynchronizeWakeup(&WakeHost);
}

void CloseWake(HostState& h) {
    SetSynchronizeWakeup(nullptr);
    if (h.WakeFd >= 0) ::close(h.WakeFd);
    h.WakeFd = -1;
}

void Wake(HostState& h) {
    const int fd = h.WakeFd;
    if (fd < 0) return;
    const std::uint64_t one = 1;
    // A full counter already wakes the loop.
    while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void MarkGone(HostState& h) {
    if (h.Gone) return;
    h.Gone = true;
    Application::Instance().Terminate();
}

// Tells the output's saver, through its away watch, whether anyone sees it, as the display's
// power does on Windows: its engine waits, without waking, while no one does, and goes on
// from where it stood.
void TellSeen(Output& o, bool seen) {
    o.Unseen = !seen;
    if (o.Watch != nullptr) o.Watch->SeenChanged(seen);
}

void Flush(HostState& h) {
    if (h.Gone) return;
    for (auto& o : h.Outputs) {
        if (!o->CommitDue || o->Surface == nullptr) {
            o->CommitDue = false;
            continue;
        }
        if (o->Frame != nullptr) {
            // The compositor has not asked for the last step's frame yet: this one waits for it.
            if (!o->Unseen) TellSeen(*o, false);
            continue;
        }
        o->Frame = wl_surface_frame(o->Surface);
        wl_callback_add_listener(o->Frame, &kFrameListener, o.get());
        wl_surface_commit(o->Surface);
        o->Commits = checked::Add(o->Commits, std::uint64_t{1});
        o->CommitDue = false;
    }
    // EAGAIN: the socket is full; the rest goes with the next round.
    if (wl_display_flush(h.Conn.Display) < 0 && errno != EAGAIN) MarkGone(h);
}

void Pump(HostState& h, int timeoutMs) {
    wl_display* d = h.Conn.Display;
    if (d == nullptr) throw Exception("Not connected");
    bool busy = CheckSynchronize();
    Dispatch(h);
    ApplyChanges(h);
    if (!busy && !Application::Instance().Terminated() && !h.Gone) {
        const LoopWait extra = ServeExtra(h);
        // Another thread never reads the display: prepare_read fails only with events queued.
        while (wl_display_prepare_read(d) != 0) {
            if (wl_display_dispatch_pending(d) < 0) {
                MarkGone(h);
                return;
            }
        }
        Flush(h);
        // poll passes over a negative descriptor: without another source only the first two count.
        std::array<pollfd, 3> fds{pollfd{wl_display_get_fd(d), POLLIN, 0}, pollfd{h.WakeFd, POLLIN, 0},
                                  pollfd{extra.Fd, extra.PollEvents, 0}};
        const int wait = timeoutMs < 0         ? extra.TimeoutMs
                         : extra.TimeoutMs < 0 ? timeoutMs
                                               : std::min(timeoutMs, extra.TimeoutMs);
        const int ready = ::poll(fds.data(), fds.size(), wait);
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            if (wl_display_read_events(d) < 0) MarkGone(h);
            // A hang-up reads as nothing more to read, not as an error: the compositor is gone.
            if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) MarkGone(h);
        } else {
            wl_display_cancel_read(d);
        }
        if ((fds[1].revents & POLLIN) != 0) DrainWake(h);
        (void)ServeExtra(h);
        CheckSynchronize();
        Dispatch(h);
        ApplyChanges(h);
    }
    Flush(h);
}

}  // namespace plat::wl
