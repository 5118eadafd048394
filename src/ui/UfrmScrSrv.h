#pragma once
// The saver window: black full screen over every monitor, or a child of the host's
// preview window. It carries the strips the engine draws in and owns the engine's life.
#include "platform/AwayWatch.h"
#include "platform/Form.h"
#include "platform/Image.h"
#include "settings/SettingsSource.h"
#include "ui/SaverLayout.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TthrScrSrv;

class TfrmScrSrv : public plat::Form {
public:
    // The engine it makes reads its settings from `settings`: the settings file unless the
    // program's start-up gives another source (the Linux programs' command line).
    explicit TfrmScrSrv(settings::Source settings = settings::FileSource());
    ~TfrmScrSrv() override;

    // From the form description; nothing draws in them.
    plat::Image* imgRailway1 = nullptr;
    plat::Image* imgRailway2 = nullptr;

    TthrScrSrv* FEngine = nullptr;
    settings::Source FSettings;
    // Given to every engine the window starts: told of a step that raised (see TthrScrSrv).
    std::function<void(const std::exception&)> FOnEngineFailed;
    std::vector<plat::Image*> FStrips;
    bool FTallScreen = false;
    // Pauses the engine while nobody can see the screen.
    std::unique_ptr<plat::AwayWatch> FAwayWatch;
    // The window has been the active application's: losing activation from now on ends the saver.
    bool FActivated = false;
    // The DPI the system gave the window with a DPI change, until the restart that takes it;
    // 0 otherwise (the window's own is read).
    int FChangedDpi = 0;

    // On a desk of several DPIs, each monitor has a window of its own: the saver's window
    // (the application's main form) takes the first, and makes, restarts and frees the others,
    // which know it as their owner. Ending any of them ends the saver.
    TfrmScrSrv* FGroupOwner = nullptr;
    // The monitor the window covers on such a desk; none while one window covers the virtual
    // screen.
    std::optional<SaverPlace> FPlace;
    // The other monitors' windows (the saver's window only).
    std::vector<TfrmScrSrv*> FMonitorWindows;

    void frmMainCreate();
    void frmMainShow();
    void frmMainKeyDown(std::uint16_t& key, plat::ShiftState shift);
    void frmMainMouseDown(plat::MouseButton button, plat::ShiftState shift, std::int32_t x, std::int32_t y);
    void frmMainMouseMove(plat::ShiftState shift, std::int32_t x, std::int32_t y);
    void frmMainClose(plat::CloseAction& action);
    void frmMainDestroy();

    // How an engine and its strips part: the engine stops (asked to, then waited for while
    // its synchronised calls are served, so that a step under way completes) before any strip
    // goes. The engine stays the window's; does nothing without one. Main thread.
    void StopEngine();

protected:
    void CreateParams(plat::CreateParamsRec& params) override;
    bool WndProc(plat::Message& m) override;
    void WMSysCommand(plat::Message& m);
    void WMActivateApp(const plat::Message& m);
    void WMDisplayChange();
    void WMDpiChanged(const plat::Message& m);
    void WMDpiChangedAfterParent();
    void WMTimer();

private:
    // Sizes the window for the mode and the screen as they are now.
    void PlaceWindow();
    // The virtual screen in screen coordinates, as the system reports it now.
    static plat::Rect VirtualScreen();
    // The rest of the desk's monitors once this window has been placed on the first.
    void OpenMonitorWindows();
    // Stops the other monitors' windows' engines and frees the windows.
    void CloseMonitorWindows();
    // Closes the saver's window, from whichever of the saver's windows the input came.
    void EndSaver();
    // The desk's layout changed between one window and one a monitor or back: the pointer's
    // position taken before is in other coordinates.
    void ForgetPointerIfLayoutChanged(bool wasPerMonitor);
    std::vector<SaverPlace> FOtherPlaces;
    // Stops the animation and covers the virtual screen as it is now in black.
    void CoverNewScreen();
    // Starts the animation afresh for the screen as it is now, once its changes have settled.
    void RestartSoon();
    void RestartEngine();
    void StartEngine();

    void DoCreate() override { frmMainCreate(); }
    void DoShow() override { frmMainShow(); }
    void DoKeyDown(std::uint16_t& key, plat::ShiftState shift) override { frmMainKeyDown(key, shift); }
    void DoMouseDown(plat::MouseButton b, plat::ShiftState s, std::int32_t x, std::int32_t y) override {
        frmMainMouseDown(b, s, x, y);
    }
    void DoMouseMove(plat::ShiftState s, std::int32_t x, std::int32_t y) override { frmMainMouseMove(s, x, y); }
    void DoClose(plat::CloseAction& action) override { frmMainClose(action); }
    void DoDestroy() override { frmMainDestroy(); }
};

extern TfrmScrSrv* frmScrSrv;
extern std::int32_t LastMouseX;
extern std::int32_t LastMouseY;
