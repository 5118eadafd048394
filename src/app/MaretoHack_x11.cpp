#include <cstdio>
#include <exception>
#include <utility>

#include "app/HackOptions.h"
#include "app/MaretoHack.h"
#include "engine/RandLib.h"
#include "engine/UthrScrSrv.h"
#include "platform/Application.h"
#include "platform/RunMode.h"
#include "platform/X11Host.h"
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

}  // namespace

void RestartSaver() {
    plat::Application& app = plat::Application::Instance();
    if (frmScrSrv == nullptr) return;
    // The engine takes the window's size once, at set-up: a new size needs a new engine, and
    // the strips of the old one go with the old window object.
    TthrScrSrv* engine = frmScrSrv->FEngine;
    if (engine != nullptr) {
        engine->Terminate();
        engine->WaitFor();
    }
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
    plat::x11::SetResizeHandler([] { plat::Guarded([] { RestartSaver(); }); });
    app.CreateForm(frmScrSrv, settings::FixedSource(options.Settings));
    app.Run();
    app.DestroyMainForm();
    return 0;
}
