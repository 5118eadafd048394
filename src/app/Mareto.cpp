#include "app/Mareto.h"

#include "app/CommandLine.h"
#include "engine/RandLib.h"
#include "platform/Application.h"
#include "platform/DpiHosting.h"
#include "platform/InstanceLock.h"
#include "platform/RunMode.h"
#include "settings/SettingsSource.h"
#include "ui/UfrmScrSrv.h"
#include "ui/UfrmSetting.h"

namespace {

void RunConfiguration(plat::Application& app) {
    plat::ShowWindowHide(app.Handle());
    frmSetting = new TfrmSetting();
    frmSetting->RunCreate();
    plat::Guarded([] { frmSetting->ShowModal(); });
    plat::Form::Free(frmSetting);
    frmSetting = nullptr;
}

void RunSaver(plat::Application& app) {
    plat::ShowWindowHide(app.Handle());
    app.Initialize();
    app.CreateForm(frmScrSrv, settings::FileSource());
    app.Run();
    // As the process ends the application destroys the windows it still owns.
    app.DestroyMainForm();
}

}  // namespace

int MaretoMain(const std::vector<std::string>& args) {
    plat::Application& app = plat::Application::Instance();
    const app::CommandLine cmd = app::ParseCommandLine(args);
    // The preview's windows take the host's DPI awareness, the application window, which the
    // random source's seeding creates, the first of them. Saver and dialog keep the manifest's.
    if (cmd.RunMode == app::Mode::Preview && plat::IsWindowAlive(cmd.PreviewParent))
        plat::AdoptDpiAwarenessOf(cmd.PreviewParent);
    LfsrSeedFromApplication();

    RunSwitch = cmd.RunSwitch;
    switch (cmd.RunMode) {
        case app::Mode::None:
        case app::Mode::EndQuietly:
            return 0;
        case app::Mode::Config:
            RunConfiguration(app);
            return 0;
        case app::Mode::Preview:
            // A handle that names no window cannot host the preview: end quietly, showing
            // nothing, as for a malformed handle.
            if (!plat::IsWindowAlive(cmd.PreviewParent)) return 0;
            PreviewParent = cmd.PreviewParent;
            IsPreview = true;
            // The preview lives as long as its host's window, whichever of our windows exist.
            app.EndWithWindow(PreviewParent);
            // SetParent's documented order: a window becomes a child before it gets a parent.
            plat::SetWindowStyle(app.Handle(), plat::style::kChild);
            plat::SetParentWindow(app.Handle(), PreviewParent);
            RunSaver(app);
            return 0;
        case app::Mode::Saver: {
            // One saver per session: a second one, started while the first runs, ends at once.
            const plat::InstanceLock running("Mareto.Saver");
            if (!running.First()) return 0;
            PreviewParent = 0;
            IsPreview = false;
            RunSaver(app);
            return 0;
        }
    }
    return 0;
}
