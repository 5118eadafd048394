#include "ui/UfrmScrSrv.h"

#include <cstdlib>
#include <utility>

#include "engine/UthrScrSrv.h"
#include "platform/Application.h"
#include "base/Checked.h"
#include "platform/PixelScale.h"
#include "platform/RunMode.h"
#include "settings/Settings.h"
#include "ui/Common.h"
#include "ui/FormLib.h"

namespace {
// The timer that restarts the animation once the screen has settled, and how long the screen
// must be quiet first. Docking and monitors waking send their display changes a few hundred
// milliseconds apart; a second covers them and leaves the new screen black only briefly.
constexpr std::uintptr_t kSettleTimer = 1;
constexpr std::uint32_t kSettleMs = 1000;
}  // namespace

TfrmScrSrv* frmScrSrv = nullptr;
std::int32_t LastMouseX = -1;
std::int32_t LastMouseY = -1;

TfrmScrSrv::TfrmScrSrv(settings::Source settings) : FSettings(std::move(settings)) {
    // The form description.
    SetBorderStyle(plat::BorderStyle::None);
    SetCaption("frmScrSrv");
    SetBounds(0, 0, 434, 320);
    SetColor(plat::Rgb(0xF0, 0xF0, 0xF0));
    Font = plat::FontInfo{"Tahoma", -11, plat::kBlack, false};
    imgRailway1 = new plat::Image(this);
    imgRailway1->SetBounds(8, 8, 105, 105);
    imgRailway2 = new plat::Image(this);
    imgRailway2->SetBounds(124, 8, 105, 105);
}

TfrmScrSrv::~TfrmScrSrv() = default;

void TfrmScrSrv::CreateParams(plat::CreateParamsRec& params) {
    plat::Form::CreateParams(params);
    if (IsPreview) {
        params.WndParent = PreviewParent;
        params.Style = plat::style::kChild | plat::style::kVisible | plat::style::kDisabled;
        params.WindowClassStyle = plat::style::kClassParentDc;
    } else {
        params.ExStyle |= plat::style::kExTopmost;
    }
}

bool TfrmScrSrv::WndProc(plat::Message& m) {
    if (m.Msg == plat::msg::kSysCommand) {
        m.Result = 0;
        WMSysCommand(m);
        // The handler answers only the command it swallows; every other one goes on.
        return m.Result != 0;
    }
    if (m.Msg == plat::msg::kActivateApp) WMActivateApp(m);
    if (m.Msg == plat::msg::kDisplayChange) WMDisplayChange();
    if (m.Msg == plat::msg::kTimer && m.WParam == kSettleTimer) {
        WMTimer();
        return true;
    }
    if (m.Msg == plat::msg::kDpiChanged && !IsPreview) {
        WMDpiChanged(m);
        return true;
    }
    if (m.Msg == plat::msg::kDpiChangedAfterParent && IsPreview) WMDpiChangedAfterParent();
    if (FAwayWatch && FAwayWatch->Handle(m) && FEngine != nullptr) FEngine->SetPaused(FAwayWatch->Away());
    return plat::Form::WndProc(m);
}

// As the system's own saver framework does: another program taking the foreground ends the
// saver, but only once the saver has been active, since a window often loses an activation it
// never had while it is being shown. A preview belongs to its host and never ends this way.
void TfrmScrSrv::WMActivateApp(const plat::Message& m) {
    if (IsPreview) return;
    if (m.WParam != 0) {
        FActivated = true;
    } else if (FActivated) {
        EndSaver();
    }
}

void TfrmScrSrv::EndSaver() {
    (FGroupOwner != nullptr ? FGroupOwner : this)->Close();
}

// A monitor docked or removed, or a new resolution: the window covers the new virtual screen
// and the animation starts afresh for it, as the engine takes the window's size once, at set-up.
// Such changes come in bursts, so the restart waits until they stop; the cover does not, or a
// monitor docked would show the desktop until then. A preview is a child window and hears of
// no display change.
void TfrmScrSrv::WMDisplayChange() {
    // Every top-level window hears of it; the saver's window covers and restarts them all.
    if (FGroupOwner != nullptr) return;
    CoverNewScreen();
    RestartSoon();
}

// The old trains stop rather than run on in strips sized for the old screen, some of them now
// on another monitor; the whole new screen is black until the restart.
void TfrmScrSrv::CoverNewScreen() {
    if (IsPreview || plat::Application::Instance().Terminated()) return;
    CloseMonitorWindows();
    StopEngine();
    for (plat::Image* strip : FStrips) delete strip;
    FStrips.clear();
    const plat::Rect screen = VirtualScreen();
    SetBounds(screen.Left, screen.Top, plat::checked::Sub(screen.Right, screen.Left),
              plat::checked::Sub(screen.Bottom, screen.Top));
    InvalidateClientRect(plat::Rect{0, 0, ClientWidth(), ClientHeight()}, true);
}

// The window's DPI changed without a new resolution (a remote session reconnected at another
// scale): the animation starts afresh at the new pixel scale. The window keeps covering the
// virtual screen rather than take the rectangle the system suggests for one monitor.
//
// A window of one monitor takes its DPI from the desk's monitors instead: its monitor's DPI
// arriving is the window's placing done; another means the desk changed, which the saver's
// window looks at afresh.
void TfrmScrSrv::WMDpiChanged(const plat::Message& m) {
    const int dpi = static_cast<int>((m.WParam >> 16) & 0xFFFF);
    if (FPlace) {
        if (dpi != FPlace->Dpi) (FGroupOwner != nullptr ? FGroupOwner : this)->RestartSoon();
        return;
    }
    FChangedDpi = dpi;
    RestartSoon();
}

// A per-monitor aware host moved to a monitor of another DPI (or the DPI changed under it):
// the host window has been scaled and its children hear of it after it, through this message
// rather than WM_DPICHANGED. The preview takes the host's new size and its own new DPI, which
// the system reports by now, and starts afresh at once: the host has already settled.
void TfrmScrSrv::WMDpiChangedAfterParent() {
    if (FEngine == nullptr || plat::Application::Instance().Terminated()) return;
    RestartEngine();
}

void TfrmScrSrv::WMTimer() {
    plat::KillWindowTimer(Handle(), kSettleTimer);
    if (FGroupOwner != nullptr) return;
    RestartEngine();
}

void TfrmScrSrv::RestartSoon() {
    if (IsPreview || FGroupOwner != nullptr || FEngine == nullptr ||
        plat::Application::Instance().Terminated())
        return;
    // Arming it again starts the wait afresh.
    plat::SetWindowTimer(Handle(), kSettleTimer, kSettleMs);
}

void TfrmScrSrv::RestartEngine() {
    if (FEngine == nullptr || plat::Application::Instance().Terminated()) return;
    CloseMonitorWindows();
    StopEngine();
    delete FEngine;
    FEngine = nullptr;
    for (plat::Image* strip : FStrips) delete strip;
    FStrips.clear();
    const bool wasPerMonitor = FPlace.has_value();
    PlaceWindow();
    ForgetPointerIfLayoutChanged(wasPerMonitor);
    // The DPI a change brought is the window's own from now on, which the system reports
    // itself by the next change.
    FChangedDpi = 0;
    InvalidateClientRect(plat::Rect{0, 0, ClientWidth(), ClientHeight()}, false);
    StartEngine();
    OpenMonitorWindows();
}

void TfrmScrSrv::ForgetPointerIfLayoutChanged(bool wasPerMonitor) {
    if (wasPerMonitor == FPlace.has_value()) return;
    LastMouseX = -1;
    LastMouseY = -1;
}

void TfrmScrSrv::OpenMonitorWindows() {
    for (const SaverPlace& place : FOtherPlaces) {
        auto window = std::make_unique<TfrmScrSrv>(FSettings);
        window->FGroupOwner = this;
        window->FPlace = place;
        window->FOnEngineFailed = FOnEngineFailed;
        TfrmScrSrv* made = window.get();
        // Listed first: should its start raise, the window is freed with the others.
        FMonitorWindows.push_back(window.release());
        made->RunCreate();
        made->Show();
    }
}

void TfrmScrSrv::CloseMonitorWindows() {
    const std::vector<TfrmScrSrv*> windows = std::move(FMonitorWindows);
    FMonitorWindows.clear();
    for (TfrmScrSrv* window : windows) {
        TthrScrSrv* engine = window->FEngine;
        // The destroy handler stops the engine before the strips go; the engine is ours to free.
        window->DestroyHandle();
        window->FEngine = nullptr;
        delete engine;
        delete window;
    }
}

void TfrmScrSrv::WMSysCommand(plat::Message& m) {
    // The whole value is compared: SC_SCREENSAVE with other low bits is some other request.
    if (m.WParam == plat::msg::kScScreenSave) {
        m.Result = 1;
    }
}

void TfrmScrSrv::frmMainCreate() {
    // The pointer's first position is the saver's, not one monitor's window's: a monitor's
    // window made at a restart keeps it.
    if (FGroupOwner == nullptr) {
        LastMouseX = -1;
        LastMouseY = -1;
    }
    SetWindowState(plat::WindowState::Maximized);
    // Hidden and shown once for the whole saver, however many windows it has.
    if (!IsPreview && FGroupOwner == nullptr) plat::ShowCursorStep(false);
    try {
        PlaceWindow();
        FAwayWatch = std::make_unique<plat::AwayWatch>(Handle());
        FAwayWatch->OnChange([this] {
            if (FEngine != nullptr) FEngine->SetPaused(FAwayWatch->Away());
        });
        StartEngine();
        OpenMonitorWindows();
    } catch (...) {
        // The host may destroy its window at any moment of a preview's start: then there is
        // nothing to show and nobody to tell, and the process ends.
        if (IsPreview && !plat::IsWindowAlive(PreviewParent)) {
            plat::Application::Instance().Terminate();
            return;
        }
        throw;
    }
}

void TfrmScrSrv::PlaceWindow() {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (IsPreview) {
        const plat::Rect r = plat::GetWindowRectOf(PreviewParent);
        width = plat::checked::Sub(r.Right, r.Left);
        height = plat::checked::Sub(r.Bottom, r.Top);
        FTallScreen = false;
    } else {
        const plat::Rect screen = VirtualScreen();
        if (FGroupOwner == nullptr) {
            // A monitor window's place is its owner's to give.
            SaverLayout layout = PlanSaverLayout(plat::Monitors(), screen,
                                                 plat::GetSystemMetric(plat::SystemMetric::CyScreen));
            FPlace.reset();
            FOtherPlaces.clear();
            if (layout.PerMonitor && !layout.Windows.empty()) {
                FPlace = layout.Windows.front();
                FOtherPlaces.assign(layout.Windows.begin() + 1, layout.Windows.end());
            }
        }
        if (FPlace) {
            left = FPlace->Bounds.Left;
            top = FPlace->Bounds.Top;
            width = plat::checked::Sub(FPlace->Bounds.Right, FPlace->Bounds.Left);
            height = plat::checked::Sub(FPlace->Bounds.Bottom, FPlace->Bounds.Top);
            FTallScreen = FPlace->Tall;
        } else {
            left = screen.Left;
            top = screen.Top;
            width = plat::checked::Sub(screen.Right, screen.Left);
            height = plat::checked::Sub(screen.Bottom, screen.Top);
            FTallScreen =
                IsGreater(plat::GetSystemMetric(plat::SystemMetric::CyScreen), settings::kSmallScreenHeight);
        }
    }
    SetBounds(left, top, width, height);
    SetColor(plat::kBlack);
    SetDoubleBuffered(true);
    // On a high-DPI screen trains keep the size they have at 100 %, crisply: the window draws
    // each pixel of its strips as a k × k block, and the engine works in those units. A
    // monitor's window takes its monitor's, which the system may not have given it yet.
    SetPixelScale(FPlace
                      ? FPlace->PixelScale
                      : plat::PixelScaleForDpi(FChangedDpi != 0 ? FChangedDpi : plat::WindowDpi(Handle())));
}

plat::Rect TfrmScrSrv::VirtualScreen() {
    const std::int32_t left = plat::GetSystemMetric(plat::SystemMetric::XVirtualScreen);
    const std::int32_t top = plat::GetSystemMetric(plat::SystemMetric::YVirtualScreen);
    return plat::Rect{left, top,
                      plat::checked::Add(left, plat::GetSystemMetric(plat::SystemMetric::CxVirtualScreen)),
                      plat::checked::Add(top, plat::GetSystemMetric(plat::SystemMetric::CyVirtualScreen))};
}

void TfrmScrSrv::StartEngine() {
    // The engine takes the client height as placing the window left it.
    FEngine = new TthrScrSrv(*this, FSettings);
    FEngine->FOnStepFailed = FOnEngineFailed;
    FEngine->SetFreeOnTerminate(false);
    FEngine->SetPriority(plat::ThreadPriority::Normal);
    if (FAwayWatch) FEngine->SetPaused(FAwayWatch->Away());
    FEngine->Start();
}

void TfrmScrSrv::StopEngine() {
    if (FEngine == nullptr) return;
    FEngine->Terminate();
    FEngine->WaitFor();
}

void TfrmScrSrv::frmMainShow() {
    plat::ShowWindowHide(plat::Application::Instance().Handle());
    SetImeMode(plat::ImeMode::Disable);
    SetTopMost(Handle(), 1);
}

void TfrmScrSrv::frmMainKeyDown(std::uint16_t&, plat::ShiftState) {
    if (!IsPreview) EndSaver();
}

void TfrmScrSrv::frmMainMouseDown(plat::MouseButton, plat::ShiftState, std::int32_t, std::int32_t) {
    if (!IsPreview) EndSaver();
}

void TfrmScrSrv::frmMainMouseMove(plat::ShiftState, std::int32_t x, std::int32_t y) {
    if (IsPreview) return;
    if (FPlace) {
        // Windows of several monitors compare the pointer's positions on the whole screen.
        x = plat::checked::Add(x, Left());
        y = plat::checked::Add(y, Top());
    }
    if (LastMouseX == -1 || LastMouseY == -1) {
        LastMouseX = x;
        LastMouseY = y;
        return;
    }
    // 64-bit differences: positions far outside the window cannot overflow the comparison.
    if (std::llabs(std::int64_t{LastMouseX} - x) > 1 || std::llabs(std::int64_t{LastMouseY} - y) > 1) {
        EndSaver();
    }
}

void TfrmScrSrv::frmMainClose(plat::CloseAction& action) {
    if (FGroupOwner != nullptr) {
        // Closed from outside (the system's close command): the saver ends, this window with it.
        action = plat::CloseAction::None;
        FGroupOwner->Close();
        return;
    }
    // The saver ends: no monitor's trains run on while the process goes.
    for (TfrmScrSrv* window : FMonitorWindows) window->StopEngine();
    StopEngine();
    if (FGroupOwner == nullptr) plat::ShowCursorStep(true);
}

void TfrmScrSrv::frmMainDestroy() {
    CloseMonitorWindows();
    FAwayWatch.reset();
    // A window destroyed from outside (a preview host closing) never ran the close handler:
    // the worker must be stopped before the strips it draws in go away.
    StopEngine();
    for (plat::Image* strip : FStrips) delete strip;
    FStrips.clear();
}
