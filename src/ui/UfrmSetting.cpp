#include "ui/UfrmSetting.h"

#include <tuple>
#include <utility>
#include <vector>

#include "platform/Application.h"
#include "base/Checked.h"
#include "base/Errors.h"
#include "platform/FileIO.h"
#include "base/StrictInt.h"
#include "platform/VersionInfo.h"
#include "platform/WindowApi.h"
#include "settings/Settings.h"
#include "ui/Common.h"
#include "ui/WorkArea.h"

TfrmSetting* frmSetting = nullptr;

namespace {

// Under the pointer a link is purple, unless a high-contrast theme is on: there the system's
// link colour is the one its background lets the user read.
constexpr plat::Pixel kLinkHoverColor = plat::Rgb(128, 0, 128);

plat::Pixel LinkHoverColor() {
    return plat::HighContrast() ? plat::LinkColor() : kLinkHoverColor;
}

struct SeriesBox {
    std::int32_t Left;
    std::int32_t Top;
    int TabOrder;
};

// Indexed by series; the second and third rows really are one pixel apart in places.
constexpr std::array<SeriesBox, SeriesTotal> kSeriesBoxes = {{
    {16, 19, 5},
    {122, 19, 6},
    {228, 19, 9},
    {334, 19, 7},
    {16, 41, 8},
    {122, 42, 10},
    {228, 42, 14},
    {334, 42, 15},
    {16, 64, 0},
    {122, 64, 1},
    {228, 65, 11},
    {334, 65, 16},
    {16, 87, 2},
    {122, 87, 3},
    {16, 110, 12},
    {122, 110, 13},
    {228, 110, 4},
}};

// The client area of the design, in pixels at 96 dpi.
constexpr std::int32_t kClientWidth = 474;
constexpr std::int32_t kClientHeight = 277;

// The series without sprites: its box is disabled and never ticked.
constexpr std::int32_t kSeriesWithoutSprites = 4;

// Sets a flag for the life of a scope, so that an exception cannot leave it set.
class UpdatingScope {
public:
    explicit UpdatingScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~UpdatingScope() { flag_ = false; }
    UpdatingScope(const UpdatingScope&) = delete;
    UpdatingScope& operator=(const UpdatingScope&) = delete;

private:
    bool& flag_;
};

template <class T>
std::unique_ptr<T> Make(plat::Form* owner, plat::GroupBox* parent, std::int32_t left, std::int32_t top,
                        std::int32_t width, std::int32_t height) {
    auto c = std::make_unique<T>(owner, parent);
    c->SetBounds(left, top, width, height);
    return c;
}

plat::FontInfo LinkFont(const plat::FontInfo& base) {
    plat::FontInfo f = base;
    f.Name = "Tahoma";
    f.Height = -11;
    f.Color = plat::LinkColor();
    f.Underline = true;
    return f;
}

}  // namespace

TfrmSetting::TfrmSetting() {
    SetCaption(std::string(SettingCaption));
    SetBorderStyle(plat::BorderStyle::Single);
    SetScaleByDpi(true);
    SetColor(plat::ButtonFaceColor());
    Font = plat::FontInfo{"Tahoma", -11, plat::kBlack, false};

    using plat::Button;
    using plat::CheckBox;
    using plat::Edit;
    using plat::GroupBox;
    using plat::IconImage;
    using plat::Label;

    imgAppIcon = Make<IconImage>(this, nullptr, 11, 229, 36, 36);

    auto label = [this](std::int32_t left, std::int32_t top, std::int32_t width, const char* text) {
        auto l = Make<Label>(this, nullptr, left, top, width, 13);
        l->SetAutoSize(true);
        l->SetText(text);
        return l;
    };
    lblAppName = label(57, 222, 145, "Maretoスクリーンセーバ Ver x.x.x");
    lblCopyRight = Make<Label>(this, nullptr, 310, 222, 156, 13);
    lblCopyRight->SetRightJustify(true);
    lblCopyRight->SetAutoSize(true);
    lblCopyRight->SetText("Copyright (C) ...");
    lblURICaption = label(61, 257, 35, "URI\u3000 \uFF1A");
    lblMailCaption = label(61, 239, 35, "Mail\u3000 \uFF1A");
    lblURI = label(102, 257, 12, "uri");
    lblMail = label(102, 239, 18, "mail");
    for (plat::Label* link : {lblURI.get(), lblMail.get()}) {
        link->SetHandCursor(true);
        link->SetLink(true);
        link->SetFont(LinkFont(Font));
        link->OnClick = [this](plat::WinControl& s) { lblClick(s); };
        link->OnMouseEnter = [this](plat::WinControl& s) { SetOnLblColor(s); };
        link->OnMouseLeave = [this](plat::WinControl& s) { SetOffLblColor(s); };
    }
    lblURI->Tag = 1;
    lblMail->Tag = 0;

    btnOK = Make<Button>(this, nullptr, 288, 244, 84, 25);
    btnOK->SetText("OK");
    btnOK->SetTabOrder(0);
    btnOK->SetDefault(true);
    btnOK->OnClick = [this](plat::WinControl& s) { btnOKClick(s); };
    btnCancel = Make<Button>(this, nullptr, 382, 244, 84, 25);
    btnCancel->SetText("キャンセル");
    btnCancel->SetTabOrder(1);
    btnCancel->SetCancel(true);
    btnCancel->OnClick = [this](plat::WinControl& s) { btnCancelClick(s); };

    gbxAddition = Make<GroupBox>(this, nullptr, 8, 4, 369, 65);
    gbxAddition->SetText("最高進行速度");
    gbxAddition->SetTabOrder(2);
    tbrAddition = Make<plat::TrackBar>(this, gbxAddition.get(), 3, 17, 315, 32);
    tbrAddition->SetTabOrder(0);
    tbrAddition->SetRange(10, 200);
    tbrAddition->SetPosition(10);
    tbrAddition->SetPageSize(50);
    tbrAddition->SetFrequency(10);
    tbrAddition->OnChange = [this](plat::WinControl& s) { tbrAdditionChange(s); };
    edtAddition_t = Make<Edit>(this, gbxAddition.get(), 324, 24, 33, 21);
    edtAddition_t->SetText("0");
    edtAddition_t->SetTabOrder(1);
    edtAddition_t->SetEnabled(false);
    edtAddition_t->SetVisible(false);

    gbxTrain = Make<GroupBox>(this, nullptr, 8, 75, 458, 138);
    gbxTrain->SetText("車両");
    gbxTrain->SetTabOrder(3);

    gbxFormation = Make<GroupBox>(this, nullptr, 388, 4, 78, 65);
    gbxFormation->SetText("走行編成数");
    gbxFormation->SetTabOrder(4);
    edtFormation_t = Make<Edit>(this, gbxFormation.get(), 14, 24, 33, 21);
    edtFormation_t->SetText("1");
    edtFormation_t->SetTabOrder(0);
    edtFormation_t->SetEnabled(false);
    edtFormation_t->SetReadOnly(true);
    edtFormation_t->SetVisible(false);
    updFormation = Make<plat::UpDown>(this, gbxFormation.get(), 48, 24, 16, 20);
    updFormation->SetTabOrder(1);
    updFormation->SetRange(1, 2);
    updFormation->SetPosition(1);

    // The links are reached with Tab too, after everything else and in the order they show.
    lblMail->SetTabStop(true);
    lblURI->SetTabStop(true);

    for (std::int32_t k = 0; k < SeriesTotal; ++k) {
        const SeriesBox& b = plat::checked::At(kSeriesBoxes, k);
        auto box = Make<CheckBox>(this, gbxTrain.get(), b.Left, b.Top, 97, 17);
        box->SetText(std::string(plat::checked::At(SeriesCaptions, k)));
        box->SetTabOrder(b.TabOrder);
        box->Tag = k;
        box->SetEnabled(k != kSeriesWithoutSprites);
        box->OnClick = [this](plat::WinControl& s) { cbxClick(s); };
        plat::checked::At(cbxSeries, k) = std::move(box);
    }
    LayOut(plat::SystemDpi());
}

// The dialog's one layout for a DPI, at its creation and whenever it moves to a monitor of
// another DPI: the design's client size and every control's bounds and font scaled to it, and
// the labels sized to their text in the font for that DPI. Whichever DPI it came from, the
// dialog then is what a dialog opened at this DPI is.
void TfrmSetting::LayOut(int dpi) {
    SetDpi(dpi);
    SetClientSize(kClientWidth, kClientHeight);
    for (plat::Control* c : std::vector<plat::Control*>(Controls())) c->ApplyDpi();
}

// With per-monitor awareness the window takes the DPI of the monitor it is made on, which
// need not be the system's.
void TfrmSetting::HandleCreated() {
    const int dpi = plat::WindowDpi(Handle());
    if (dpi != Dpi()) LayOut(dpi);
    plat::Form::HandleCreated();
}

// Moved to a monitor of another DPI: laid out for it in the rectangle the system suggests.
// That rectangle keeps the window on the new monitor; its size is the old one scaled, which
// can be a pixel off the design's size at the new DPI, so the layout then sets the size
// from its top-left corner.
void TfrmSetting::frmSettingDpiChanged(int dpi, const plat::Rect& suggested) {
    SetBounds(suggested.Left, suggested.Top, suggested.Right - suggested.Left,
              suggested.Bottom - suggested.Top);
    LayOut(dpi);
}

TfrmSetting::~TfrmSetting() {
    ReleaseOwner();
}

void TfrmSetting::CreateParams(plat::CreateParamsRec& params) {
    plat::Form::CreateParams(params);
    FOwnerWnd = plat::GetForegroundWindowHandle();
    params.WndParent = FOwnerWnd;
    if (FOwnerWnd != 0) {
        plat::EnableWindowHandle(FOwnerWnd, false);
        FOwnerDisabled = true;
    }
}

void TfrmSetting::ReleaseOwner() noexcept {
    if (!FOwnerDisabled) return;
    FOwnerDisabled = false;
    plat::EnableWindowHandle(FOwnerWnd, true);
}

void TfrmSetting::frmSettingCreate() {
    FIniFiles = settings::CurrentSettingsFiles();
    FIniPath = settings::ReadPathOf(FIniFiles);

    FSpeedEdit = std::make_unique<TAlEdit>(this, gbxAddition.get());
    FSpeedEdit->SetBounds(edtAddition_t->Left(), edtAddition_t->Top(), edtAddition_t->Width(),
                          edtAddition_t->Height());
    FSpeedEdit->OnChange = [this](plat::WinControl& s) { edtAdditionChange(s); };
    FSpeedEdit->CreateWindowHandle();  // in case the dialog's window exists already

    FFormationEdit = std::make_unique<TAlEdit>(this, gbxFormation.get());
    FFormationEdit->SetBounds(edtFormation_t->Left(), edtFormation_t->Top(), edtFormation_t->Width(),
                              edtFormation_t->Height());
    FFormationEdit->OnChange = [this](plat::WinControl& s) { edtFormationChange(s); };
    FFormationEdit->CreateWindowHandle();

    updFormation->SetAssociate(FFormationEdit.get());

    // A control without text of its own reads to a screen reader with the name of the static
    // text right before it in z-order; a group box's caption does not serve.
    const std::array<std::pair<plat::GroupBox*, plat::WinControl*>, 4> named = {{
        {gbxAddition.get(), tbrAddition.get()},
        {gbxAddition.get(), FSpeedEdit.get()},
        {gbxFormation.get(), updFormation.get()},
        {gbxFormation.get(), FFormationEdit.get()},
    }};
    static_assert(std::tuple_size_v<decltype(named)> == std::tuple_size_v<decltype(FNameLabels)>);
    for (std::size_t i = 0; i < named.size(); ++i) {
        const auto& [box, control] = plat::checked::At(named, i);
        auto label = Make<plat::Label>(this, box, control->Left(), control->Top(), control->Width(),
                                       control->Height());
        label->SetVisible(false);
        label->SetText(box->Text());
        label->SetLabelFor(control);
        label->CreateWindowHandle();
        plat::checked::At(FNameLabels, i) = std::move(label);
    }

    updFormation->SetRange(1, 4);
    tbrAddition->SetRange(10, 300);

    ReadSettings();

    {
        UpdatingScope updating(FUpdating);
        tbrAddition->SetPosition(FMaxSpeed);
        FSpeedEdit->SetText(std::to_string(FMaxSpeed));
        updFormation->SetPosition(FFormation);
        FFormationEdit->SetText(std::to_string(FFormation));
        for (std::int32_t k = 0; k < SeriesTotal; ++k) {
            if (k == kSeriesWithoutSprites) continue;
            if ((FTrainMask & plat::checked::At(SeriesBits, k)) != 0)
                plat::checked::At(cbxSeries, k)->SetChecked(true);
        }
    }

    imgAppIcon->ShowApplicationIcon();
    lblURI->SetText(std::string(AuthorPageUri));
    lblMail->SetText(std::string(ContactMailAddress));
    lblAppName->SetText(std::string(AppNamePrefix) + GetVersionString("FileVersion"));
    lblCopyRight->SetText(GetVersionString("LegalCopyright"));
}

// The dialog's read pass. An unreadable file is reported, and the dialog starts from the
// defaults rather than from values no reader would produce (a maximum speed of 0), so that
// what it shows is what OK stores.
void TfrmSetting::ReadSettings() {
    const bool tallScreen =
        IsGreater(plat::GetSystemMetric(plat::SystemMetric::CyScreen), settings::kSmallScreenHeight);
    settings::Values v;
    try {
        v = settings::ReadDialogSettings(FIniPath, tallScreen);
    } catch (const plat::Exception&) {
        plat::Application::Instance().HandleException();
        v = settings::Values{};
    }
    if (!tallScreen) updFormation->SetRange(1, settings::kMaxFormationSmallScreen);
    FFormation = v.Formation;
    FMaxSpeed = v.MaxSpeed;
    FTrainMask = v.TrainMask;
}

void TfrmSetting::frmSettingShow() {
    plat::ShowWindowHide(plat::Application::Instance().Handle());
    CenterOnWorkArea(*this, FOwnerWnd);
}

// The owner is enabled again before the dialog hides: the system hands activation to the owner
// only if it can take it then, and to some unrelated window otherwise.
void TfrmSetting::frmSettingClose(plat::CloseAction&) {
    ReleaseOwner();
}

void TfrmSetting::frmSettingDestroy() {
    ReleaseOwner();
}

void TfrmSetting::tbrAdditionChange(plat::WinControl&) {
    if (FUpdating) return;
    UpdatingScope updating(FUpdating);
    FMaxSpeed = tbrAddition->Position();
    FSpeedEdit->SetText(std::to_string(FMaxSpeed));
}

void TfrmSetting::edtAdditionChange(plat::WinControl&) {
    if (FUpdating) return;
    UpdatingScope updating(FUpdating);
    FMaxSpeed = settings::ClampAddition(plat::StrToIntDef(FSpeedEdit->Text(), settings::kDefaultAddition));
    FSpeedEdit->SetText(std::to_string(FMaxSpeed));
    tbrAddition->SetPosition(FMaxSpeed);
}

void TfrmSetting::edtFormationChange(plat::WinControl&) {
    if (FUpdating) return;
    UpdatingScope updating(FUpdating);
    FFormation =
        settings::ClampFormation(plat::StrToIntDef(FFormationEdit->Text(), settings::kDefaultFormation));
    // The up-down writes its position, clamped to its own range (1..2 on a small screen), into
    // its buddy; the edit is written after it, so that it shows the count OK stores.
    updFormation->SetPosition(FFormation);
    FFormationEdit->SetText(std::to_string(FFormation));
}

void TfrmSetting::cbxClick(plat::WinControl& Sender) {
    const std::int32_t bit = plat::checked::At(SeriesBits, Sender.Tag);
    if (dynamic_cast<plat::CheckBox&>(Sender).Checked()) {
        FTrainMask |= bit;
    } else {
        FTrainMask &= ~bit;
    }
}

void TfrmSetting::SetOnLblColor(plat::WinControl& Sender) {
    plat::FontInfo f = Sender.Font();
    f.Color = LinkHoverColor();
    f.Underline = true;
    Sender.SetFont(f);
}

void TfrmSetting::SetOffLblColor(plat::WinControl& Sender) {
    plat::FontInfo f = Sender.Font();
    f.Color = plat::LinkColor();
    f.Underline = false;
    Sender.SetFont(f);
}

void TfrmSetting::lblClick(plat::WinControl& Sender) {
    std::string target;
    switch (Sender.Tag) {
        case 0:
            target = "mailto:" + std::string(ContactMailAddress);
            break;
        case 1:
            target = std::string(AuthorPageUri);
            break;
        default:
            return;
    }
    // The executable's folder with its trailing separator.
    const std::string folder = plat::PathText(plat::ModuleFileName().parent_path() / "");
    plat::ShellOpen(Handle(), target, folder);
}

void TfrmSetting::btnOKClick(plat::WinControl&) {
    FIniPath = settings::SaveDialogSettings(FIniFiles, FMaxSpeed, FFormation, FTrainMask);
    SetModalResult(plat::mr::kOk);
    Close();
}

void TfrmSetting::btnCancelClick(plat::WinControl&) {
    Close();
}

std::string TfrmSetting::GetVersionString(std::string_view name) {
    const plat::VersionString v = plat::ReadVersionString(name);
    switch (v.Status) {
        case plat::VersionLookup::BlockUnreadable:
            throw plat::EAssertionFailed("Assertion failed (UfrmSetting, line 386)");
        case plat::VersionLookup::Missing:
            throw plat::EAssertionFailed("Assertion failed (UfrmSetting, line 387)");
        case plat::VersionLookup::Found:
            break;
    }
    return v.Text;
}
