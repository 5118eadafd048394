#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "app/HackOptions.h"
#include "app/IdleCycle.h"
#include "app/MaretoWayland.h"
#include "app/OutputSaver.h"
#include "engine/RandLib.h"
#include "platform/Application.h"
#include "base/Checked.h"
#include "platform/InstanceLock.h"
#include "platform/wayland/MutterIdleMonitor.h"
#include "platform/wayland/PlasmaInhibition.h"
#include "platform/RunMode.h"
#include "platform/Thread.h"
#include "platform/wayland/WaylandHost.h"
#include "settings/SettingsSource.h"
#include "ui/UfrmScrSrv.h"

namespace {

void Print(std::FILE* to, const std::string& text) {
    std::fputs(text.c_str(), to);
}

bool Named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

// The savers by output.
class Savers {
public:
    // A step of any saver's engine that raises is told to `failed`.
    Savers(settings::Source settings, std::function<void(const std::exception&)> failed)
        : settings_(std::move(settings)), failed_(std::move(failed)) {}

    void Make(plat::wl::OutputId id) {
        Drop(id);
        plat::wl::SetCurrentOutput(id);
        savers_[id] = std::make_unique<OutputSaver>(settings_, failed_);
    }
    void Drop(plat::wl::OutputId id) {
        const auto it = savers_.find(id);
        if (it == savers_.end()) return;
        it->second->Stop();
        savers_.erase(it);
    }
    // The output went away.
    void Gone(plat::wl::OutputId id) {
        Drop(id);
        // With no surface of ours left the pointer is over none: where the compositor puts it
        // on the next output to come is a new first position, not a move of the user's.
        if (savers_.empty()) {
            LastMouseX = -1;
            LastMouseY = -1;
        }
    }
    void DropAll() {
        while (!savers_.empty()) Drop(std::prev(savers_.end())->first);
    }
    // The cover is lifted: where the pointer stands when the next one comes is its first
    // position, not a move away from this round's.
    void Uncover() {
        DropAll();
        LastMouseX = -1;
        LastMouseY = -1;
    }

private:
    settings::Source settings_;
    std::function<void(const std::exception&)> failed_;
    std::map<plat::wl::OutputId, std::unique_ptr<OutputSaver>> savers_;
};

}  // namespace

int MaretoWaylandMain(const std::vector<std::string>& args) {
    constexpr app::HackProgram kProgram = app::HackProgram::Wayland;
    app::HackOptions options;
    try {
        options = app::ParseHackOptions(args, kProgram);
    } catch (const app::UsageError& e) {
        Print(stderr, app::UsageErrorLine(kProgram, e));
        return 2;
    }
    if (options.Help) {
        Print(stdout, app::HackUsage(kProgram));
        return 0;
    }
    const plat::wl::Mode mode = options.Window == app::HackWindow::Own ? plat::wl::Mode::Window
                                : options.IdleSeconds > 0              ? plat::wl::Mode::Idle
                                                                       : plat::wl::Mode::Outputs;

    // The idle mode belongs to a Wayland session; its autostart entry is started by an X11
    // session of the same desktops too, which names no compositor: there it does nothing.
    if (mode == plat::wl::Mode::Idle && !Named("WAYLAND_DISPLAY") && !Named("WAYLAND_SOCKET")) return 0;

    plat::Application& app = plat::Application::Instance();
    int status = 0;
    // An engine that cannot run (shared memory refused, say) would leave a still cover over
    // the screen: the program ends instead, and says why.
    const auto failed = [&](const std::exception& e) {
        if (status == 0) Print(stderr, "mareto-wayland: " + std::string(e.what()) + "\n");
        status = 1;
        app.Terminate();
    };
    // In the idle mode it ends only that round (one line for it), and the next can still come.
    bool roundFailed = false;
    const auto engineFailed = [&](const std::exception& e) {
        if (mode != plat::wl::Mode::Idle) {
            failed(e);
            return;
        }
        if (!roundFailed) Print(stderr, "mareto-wayland: " + std::string(e.what()) + "\n");
        roundFailed = true;
        plat::wl::SaverClosed();
    };

    // The options are the settings of every output's engine. A step that fails ends its
    // engine's loop; here it ends the program too (in the idle mode, the round).
    Savers savers(settings::FixedSource(options.Settings), engineFailed);
    plat::wl::Events events;
    app::IdleCycle cycle;
    events.OutputReady = [&](plat::wl::OutputId id) {
        try {
            savers.Make(id);
            cycle.Shown();
        } catch (const std::exception& e) {
            engineFailed(e);
        }
    };
    events.OutputGone = [&](plat::wl::OutputId id) { plat::Guarded([&] { savers.Gone(id); }); };
    events.PointerPlaced = [] {
        LastMouseX = -1;
        LastMouseY = -1;
    };

    // Idle mode: the compositor's idle notifications, else GNOME's idle monitor on the bus.
    std::unique_ptr<plat::MutterIdleMonitor> mutter;
    const std::uint32_t idleMs = plat::checked::Mul(options.IdleSeconds, std::uint32_t{1000});
    const auto rearm = [&] {
        if (mutter) {
            mutter->Rearm();
        } else {
            plat::wl::WatchIdle(idleMs);
        }
    };
    const auto step = [&](app::IdleStep next) {
        try {
            switch (next) {
                case app::IdleStep::Cover:
                    roundFailed = false;
                    plat::wl::Cover(true);
                    break;
                case app::IdleStep::Uncover:
                    savers.Uncover();
                    plat::wl::Cover(false);
                    rearm();
                    break;
                case app::IdleStep::Rearm:
                    rearm();
                    break;
                case app::IdleStep::None:
                    break;
            }
        } catch (const std::exception& e) {
            failed(e);
        }
    };
    // What Plasma's power management holds the screen on for (a player's D-Bus inhibition)
    // does not hold off the compositor's idle notification: asked before each cover. GNOME's
    // monitor holds its watches itself while GNOME's inhibitors are on, and a watch asked anew
    // while already idle would fire at once.
    const auto idled = [&] {
        step(cycle.Idled(cycle.Waiting() && !mutter && plat::PlasmaInhibition::ScreenInhibited()));
    };
    events.Idled = idled;
    events.CoverEnded = [&] { step(cycle.CoverEnded()); };
    try {
        plat::wl::Connect(mode, events);
    } catch (const std::exception& e) {
        Print(stderr, "mareto-wayland: " + std::string(e.what()) + "\n");
        return 1;
    }
    // An idle daemon starts the saver again at every timeout; one per session is enough. The
    // idle program holds the lock for the session's life: it covers anyway when the daemon's
    // would, so a daemon-started saver (or a second idle program) ends at once. Taken once
    // connected: the lock is named after the socket the connection actually uses.
    std::optional<plat::InstanceLock> running;
    if (mode != plat::wl::Mode::Window) {
        running.emplace("mareto-wayland");
        if (!running->First()) {
            plat::wl::Disconnect();
            return 0;
        }
        // A cover nothing could end would hold the screen until the session ends (a touch
        // screen alone can end it: a touch does).
        if (!plat::wl::OffersInput()) {
            plat::wl::Disconnect();
            Print(stderr,
                  "mareto-wayland: the seat has no keyboard, pointer or touch screen to end the saver with\n");
            return 2;
        }
    }
    if (mode == plat::wl::Mode::Idle) {
        try {
            if (plat::wl::OffersIdleNotifier()) {
                plat::wl::WatchIdle(idleMs);
            } else {
                mutter = plat::MutterIdleMonitor::Open(idleMs);
            }
        } catch (const std::exception& e) {
            plat::wl::Disconnect();
            Print(stderr, "mareto-wayland: " + std::string(e.what()) + "\n");
            return 1;
        }
        if (!plat::wl::OffersIdleNotifier() && !mutter) {
            plat::wl::Disconnect();
            Print(stderr,
                  "mareto-wayland: this compositor tells no idle time; start mareto-wayland from an idle "
                  "daemon such as swayidle\n");
            return 2;
        }
        if (mutter) {
            plat::wl::SetLoopSource([&] {
                try {
                    if (mutter->Serve()) idled();
                    return plat::wl::LoopWait{mutter->Fd(), mutter->PollEvents(), mutter->TimeoutMs()};
                } catch (const std::exception& e) {
                    failed(e);
                    return plat::wl::LoopWait{};
                }
            });
        }
    }
    app.Initialize();
    LfsrSeedFromApplication();
    PreviewParent = 0;
    IsPreview = false;
    app.Run();
    savers.DropAll();
    plat::wl::Disconnect();
    mutter.reset();
    return status;
}
