#include "ui/UfrmScrSrv.h"

#include <cstdlib>
#include <utility>

#include "engine/UthrScrSrv.h"
#include "platform/Application.h"
#include "platform/Checked.h"
#include "platform/PixelScale.h"
#include "platform/RunMode.h"
#include "settings/Settings.h"
#include "ui/Common.h"
#include "ui/FormLib.h"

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
    return plat::Form::WndProc(m);
}

void TfrmScrSrv::WMSysCommand(plat::Message& m) {
    // The whole value is compared: SC_SCREENSAVE with other low bits is some other request.
    if (m.WParam == plat::msg::kScScreenSave) {
        m.Result = 1;
    }
}

void TfrmScrSrv::frmMainCreate() {
    LastMouseX = -1;
    LastMouseY = -1;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    SetWindowState(plat::WindowState::Maximized);
    if (IsPreview) {
        const plat::Rect r = plat::GetWindowRectOf(PreviewParent);
        width = plat::checked::Sub(r.Right, r.Left);
        height = plat::checked::Sub(r.Bottom, r.Top);
        FTallScreen = false;
    } else {
        width = plat::GetSystemMetric(plat::SystemMetric::CxVirtualScreen);
        height = plat::GetSystemMetric(plat::SystemMetric::CyVirtualScreen);
        left = plat::GetSystemMetric(plat::SystemMetric::XVirtualScreen);
        top = plat::GetSystemMetric(plat::SystemMetric::YVirtualScreen);
        plat::ShowCursorStep(false);
        FTallScreen =
            IsGreater(plat::GetSystemMetric(plat::SystemMetric::CyScreen), settings::kSmallScreenHeight);
    }
    SetBounds(left, top, width, height);
    SetColor(plat::kBlack);
    SetDoubleBuffered(true);
    // On a high-DPI screen trains keep the size they have at 100 %, crisply: the window draws
    // each pixel of its strips as a k × k block, and the engine works in those units.
    SetPixelScale(plat::PixelScaleForDpi(plat::WindowDpi(Handle())));
    ScreenClientHeight = ClientHeight();
    FEngine = new TthrScrSrv(FSettings);
    FEngine->SetFreeOnTerminate(false);
    FEngine->SetPriority(plat::ThreadPriority::Normal);
    FEngine->Start();
}

void TfrmScrSrv::frmMainShow() {
    plat::ShowWindowHide(plat::Application::Instance().Handle());
    SetImeMode(plat::ImeMode::Disable);
    SetTopMost(Handle(), 1);
}

void TfrmScrSrv::frmMainKeyDown(std::uint16_t&, plat::ShiftState) {
    if (!IsPreview) Close();
}

void TfrmScrSrv::frmMainMouseDown(plat::MouseButton, plat::ShiftState, std::int32_t, std::int32_t) {
    if (!IsPreview) Close();
}

void TfrmScrSrv::frmMainMouseMove(plat::ShiftState, std::int32_t x, std::int32_t y) {
    if (IsPreview) return;
    if (LastMouseX == -1 || LastMouseY == -1) {
        LastMouseX = x;
        LastMouseY = y;
        return;
    }
    // 64-bit differences: positions far outside the window cannot overflow the comparison.
    if (std::llabs(std::int64_t{LastMouseX} - x) > 1 || std::llabs(std::int64_t{LastMouseY} - y) > 1) {
        Close();
    }
}

void TfrmScrSrv::frmMainClose(plat::CloseAction&) {
    if (FEngine != nullptr) {
        FEngine->Terminate();
        FEngine->WaitFor();
    }
    plat::ShowCursorStep(true);
}

void TfrmScrSrv::frmMainDestroy() {
    // A window destroyed from outside (a preview host closing) never ran the close handler:
    // the worker must be stopped before the strips it draws in go away.
    if (FEngine != nullptr && !FEngine->Finished()) {
        FEngine->Terminate();
        FEngine->WaitFor();
    }
    for (plat::Image* strip : FStrips) delete strip;
    FStrips.clear();
}
