#include <cstdio>
#include <exception>
#include <map>
#include <memory>

#include "app/HackOptions.h"
#include "app/MaretoWayland.h"
#include "app/OutputSaver.h"
#include "engine/RandLib.h"
#include "platform/Application.h"
#include "platform/RunMode.h"
#include "platform/Thread.h"
#include "platform/WaylandHost.h"
#include "settings/Settings.h"

namespace {

void Print(std::FILE* to, const std::string& text) {
    std::fputs(text.c_str(), to);
}

std::string Usage() {
    std::string text = app::HackUsage();
    // The X11 hack's usage, for the options the two programs share; where to draw differs.
    const auto options = text.find("  -speed");
    return "Usage: mareto-wayland [-window] [-display NAME] [-speed N] [-count N] [-series S] [-no-X ...]\n"
           "  (no option)    trains on every output, above everything; any input ends it\n"
           "  -window        a window of its own (q, Esc or closing it ends it)\n"
           "  -display NAME  the compositor's socket (default: $WAYLAND_DISPLAY)\n" +
           (options != std::string::npos ? text.substr(options) : std::string());
}

// Where the options meet the engine: the one place that hands them over.
void GiveSettings(const app::HackOptions& options) {
    settings::GiveEngineSettings(options.Settings);
}

// The savers by output, stopped while still in the table: stopping serves the engine's
// last synchronised call, which must find its saver.
class Savers {
public:
    void Make(plat::wl::OutputId id) {
        Drop(id);
        plat::wl::SetCurrentOutput(id);
        savers_[id] = std::make_unique<OutputSaver>();
    }
    void Drop(plat::wl::OutputId id) {
        const auto it = savers_.find(id);
        if (it == savers_.end()) return;
        it->second->Stop();
        savers_.erase(it);
    }
    void DropAll() {
        while (!savers_.empty()) Drop(std::prev(savers_.end())->first);
    }
    void Serve(const plat::Thread& caller, const std::function<void()>& call) {
        for (auto& [id, saver] : savers_) {
            if (saver->Runs(caller)) {
                saver->Within(call);
                return;
            }
        }
        call();
    }

private:
    std::map<plat::wl::OutputId, std::unique_ptr<OutputSaver>> savers_;
};

}  // namespace

int MaretoWaylandMain(const std::vector<std::string>& args) {
    app::HackOptions options;
    try {
        options = app::ParseHackOptions(args);
        if (options.Help) {
            Print(stdout, Usage());
            return 0;
        }
        if (options.Window == app::HackWindow::Id)
            throw app::UsageError("-window-id names an X11 window; on Wayland the program makes its own surfaces");
    } catch (const app::UsageError& e) {
        Print(stderr, "mareto-wayland: " + std::string(e.what()) + "\n" + Usage());
        return 2;
    }
    GiveSettings(options);
    const plat::wl::Mode mode =
        options.Window == app::HackWindow::Own ? plat::wl::Mode::Window : plat::wl::Mode::Outputs;

    Savers savers;
    plat::wl::Events events;
    events.OutputReady = [&](plat::wl::OutputId id) { plat::Guarded([&] { savers.Make(id); }); };
    events.OutputGone = [&](plat::wl::OutputId id) { plat::Guarded([&] { savers.Drop(id); }); };
    try {
        plat::wl::Connect(mode, options.Display, events);
    } catch (const std::exception& e) {
        Print(stderr, "mareto-wayland: " + std::string(e.what()) + "\n");
        return 1;
    }
    plat::SetSynchronizeScope(
        [&](const plat::Thread& caller, const std::function<void()>& call) { savers.Serve(caller, call); });
    plat::Application& app = plat::Application::Instance();
    app.Initialize();
    LfsrSeedFromApplication();
    PreviewParent = 0;
    IsPreview = false;
    app.Run();
    savers.DropAll();
    plat::SetSynchronizeScope(nullptr);
    plat::wl::Disconnect();
    return 0;
}
