#include <cstdio>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "app/HackOptions.h"
#include "app/MaretoHack.h"
#include "app/OutputSaver.h"
#include "engine/RandLib.h"
#include "engine/UthrScrSrv.h"
#include "platform/Application.h"
#include "platform/RunMode.h"
#include "platform/Thread.h"
#include "platform/x11/X11Host.h"
#include "settings/SettingsSource.h"
#include "ui/UfrmScrSrv.h"

namespace {

void Print(std::FILE* to, const std::string& text) {
    std::fputs(text.c_str(), to);
}

plat::x11::Target TargetOf(const app::WindowChoice& choice, const std::string& display) {
    switch (choice.Window) {
        case app::HackWindow::Root:
            return plat::x11::Target{plat::x11::Source::Root, 0, display};
        case app::HackWindow::Id:
            return plat::x11::Target{plat::x11::Source::Given, choice.Id, display};
        case app::HackWindow::Own:
        case app::HackWindow::Unset:
            break;
    }
    return plat::x11::Target{plat::x11::Source::Own, 0, display};
}

// The savers of a root window spanning several monitors, one per monitor, each with lanes of
// its own within its monitor's rows. With one monitor covering the window (or no word of
// monitors) the main form alone runs, over the whole window, as it always has.
class Layout {
public:
    // The monitors the savers are for now; empty: the main form's whole window.
    static std::vector<plat::x11::Area> Wanted() {
        std::vector<plat::x11::Area> monitors = plat::x11::Monitors();
        if (monitors.size() == 1 && monitors.front() == plat::x11::WindowArea()) monitors.clear();
        return monitors;
    }

    // Starts the savers for the monitors (none: the main form runs on its own).
    void Start(const settings::Source& settings, std::vector<plat::x11::Area> monitors) {
        window_ = plat::x11::WindowArea();
        monitors_ = std::move(monitors);
        settings_ = settings;
        if (monitors_.empty()) return;
        plat::x11::ClearWindow();
        for (const plat::x11::Area& m : monitors_) {
            plat::x11::SetCurrentArea(m);
            try {
                savers_.push_back(std::make_unique<OutputSaver>(settings_));
            } catch (...) {
                plat::x11::SetCurrentArea(std::nullopt);
                throw;
            }
        }
        plat::x11::SetCurrentArea(std::nullopt);
    }

    // After a resize or a word of monitors: the animation starts afresh for what changed.
    void Changed() {
        std::vector<plat::x11::Area> monitors = Wanted();
        if (plat::x11::WindowArea() == window_ && monitors == monitors_) return;
        if (monitors.empty() && monitors_.empty()) {
            RestartSaver();
            window_ = plat::x11::WindowArea();
            return;
        }
        StopAll();
        if (monitors.empty()) {
            plat::Application::Instance().CreateForm(frmScrSrv, settings::Source(settings_));
            frmScrSrv->Show();
        }
        Start(settings_, std::move(monitors));
    }

    void StopAll() {
        while (!savers_.empty()) {
            savers_.back()->Stop();
            savers_.pop_back();
        }
        plat::Application& app = plat::Application::Instance();
        if (frmScrSrv != nullptr && app.MainForm() == frmScrSrv) {
            TthrScrSrv* engine = frmScrSrv->FEngine;
            frmScrSrv->StopEngine();
            app.DestroyMainForm();
            frmScrSrv = nullptr;
            delete engine;
        }
    }

private:
    plat::x11::Area window_;
    std::vector<plat::x11::Area> monitors_;
    settings::Source settings_;
    std::vector<std::unique_ptr<OutputSaver>> savers_;
};

}  // namespace

void RestartSaver() {
    plat::Application& app = plat::Application::Instance();
    if (frmScrSrv == nullptr) return;
    // The engine takes the window's size once, at set-up: a new size needs a new engine, and
    // the strips of the old one go with the old window object.
    TthrScrSrv* engine = frmScrSrv->FEngine;
    frmScrSrv->StopEngine();
    app.DestroyMainForm();
    frmScrSrv->FEngine = nullptr;
    delete engine;
    settings::Source source = frmScrSrv->FSettings;
    app.CreateForm(frmScrSrv, std::move(source));
    frmScrSrv->Show();
}

int MaretoHackMain(const std::vector<std::string>& args, const char* daemonWindow) {
    app::HackOptions options;
    plat::x11::Target target;
    try {
        options = app::ParseHackOptions(args);
        if (options.Help) {
            Print(stdout, app::HackUsage());
            return 0;
        }
        target = TargetOf(app::ChooseWindow(options, daemonWindow), options.Display);
    } catch (const app::UsageError& e) {
        Print(stderr, app::UsageErrorLine(app::HackProgram::X11, e));
        return 2;
    }
    try {
        plat::x11::Connect(target);
    } catch (const std::exception& e) {
        Print(stderr, "mareto: " + std::string(e.what()) + "\n");
        return 1;
    }
    plat::Application& app = plat::Application::Instance();
    LfsrSeedFromApplication();
    PreviewParent = 0;
    IsPreview = false;
    app.Initialize();
    Layout layout;
    plat::x11::SetResizeHandler([&] { plat::Guarded([&] { layout.Changed(); }); });
    const settings::Source settings = settings::FixedSource(options.Settings);
    std::vector<plat::x11::Area> monitors = Layout::Wanted();
    if (monitors.empty()) app.CreateForm(frmScrSrv, settings::Source(settings));
    try {
        layout.Start(settings, std::move(monitors));
    } catch (const std::exception& e) {
        Print(stderr, "mareto: " + std::string(e.what()) + "\n");
        layout.StopAll();
        return 1;
    }
    app.Run();
    layout.StopAll();
    app.DestroyMainForm();
    plat::x11::SetResizeHandler(nullptr);
    return 0;
}
