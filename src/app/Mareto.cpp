#include "app/Mareto.h"

#include "app/CommandLine.h"
#include "engine/RandLib.h"
#include "platform/Application.h"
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
    LfsrSeedFromApplication();

    const app::CommandLine cmd = app::ParseCommandLine(args);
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
            plat::SetParentWindow(app.Handle(), PreviewParent);
            plat::SetWindowStyle(app.Handle(), plat::style::kChild);
            RunSaver(app);
            return 0;
        case app::Mode::Saver:
            PreviewParent = 0;
            IsPreview = false;
            RunSaver(app);
            return 0;
    }
    return 0;
}
