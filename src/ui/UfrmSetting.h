#pragma once
// The settings dialog of configuration mode: maximum speed, number of trains and the series
// that may run, stored in the settings file on OK; version, copyright and two links.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Catalogue.h"
#include "platform/Controls.h"
#include "platform/Form.h"
#include "settings/Settings.h"
#include "ui/UAlEdit.h"

// The author's page and contact address that the link labels show and open.
inline constexpr std::string_view AuthorPageUri = "https://mareto.example.jp/";
inline constexpr std::string_view ContactMailAddress = "info@mareto.example.jp";

inline constexpr std::string_view SettingCaption = "設定とか（のつもり）";
inline constexpr std::string_view AppNamePrefix = "Maretoスクリーンセーバ Ver ";

class TfrmSetting : public plat::Form {
public:
    TfrmSetting();
    ~TfrmSetting() override;

    // The form description, in its order; parents before their children, so that the
    // children go first when the dialog is freed.
    std::unique_ptr<plat::IconImage> imgAppIcon;
    std::unique_ptr<plat::Label> lblAppName;
    std::unique_ptr<plat::Label> lblCopyRight;
    std::unique_ptr<plat::Label> lblURICaption;
    std::unique_ptr<plat::Label> lblMailCaption;
    std::unique_ptr<plat::Label> lblURI;
    std::unique_ptr<plat::Label> lblMail;
    std::unique_ptr<plat::Button> btnOK;
    std::unique_ptr<plat::Button> btnCancel;
    std::unique_ptr<plat::GroupBox> gbxAddition;
    std::unique_ptr<plat::TrackBar> tbrAddition;
    std::unique_ptr<plat::Edit> edtAddition_t;
    std::unique_ptr<plat::GroupBox> gbxTrain;
    std::unique_ptr<plat::GroupBox> gbxFormation;
    std::unique_ptr<plat::Edit> edtFormation_t;
    std::unique_ptr<plat::UpDown> updFormation;
    // The series check boxes, indexed by series (= Tag = bit number).
    std::array<std::unique_ptr<plat::CheckBox>, SeriesTotal> cbxSeries;

    plat::WindowHandle FOwnerWnd = 0;
    // The file read; after a save, the file written.
    std::filesystem::path FIniPath;
    // Both places the settings may live, found once when the dialog is made.
    settings::SettingsFiles FIniFiles;
    std::int32_t FMaxSpeed = 0;
    std::int32_t FFormation = 0;
    std::int32_t FTrainMask = 0;
    bool FUpdating = false;
    std::unique_ptr<TAlEdit> FSpeedEdit;
    std::unique_ptr<TAlEdit> FFormationEdit;
    // Unseen labels that give the track bar, the up-down and the two edits their group's
    // caption as the name screen readers read.
    std::array<std::unique_ptr<plat::Label>, 4> FNameLabels;

    void frmSettingCreate();
    void frmSettingShow();
    void frmSettingClose(plat::CloseAction& action);
    void frmSettingDestroy();
    void frmSettingDpiChanged(int dpi, const plat::Rect& suggested);
    void tbrAdditionChange(plat::WinControl& Sender);
    void edtAdditionChange(plat::WinControl& Sender);
    void edtFormationChange(plat::WinControl& Sender);
    void cbxClick(plat::WinControl& Sender);
    void SetOnLblColor(plat::WinControl& Sender);
    void SetOffLblColor(plat::WinControl& Sender);
    void lblClick(plat::WinControl& Sender);
    void btnOKClick(plat::WinControl& Sender);
    void btnCancelClick(plat::WinControl& Sender);

protected:
    void CreateParams(plat::CreateParamsRec& params) override;
    void DoCreate() override { frmSettingCreate(); }
    void DoShow() override { frmSettingShow(); }
    void DoClose(plat::CloseAction& action) override { frmSettingClose(action); }
    void DoDestroy() override { frmSettingDestroy(); }
    void DoDpiChanged(int dpi, const plat::Rect& suggested) override { frmSettingDpiChanged(dpi, suggested); }
    void HandleCreated() override;

private:
    std::string GetVersionString(std::string_view name);
    void LayOut(int dpi);
    void ReadSettings();
    void ReleaseOwner() noexcept;
    bool FOwnerDisabled = false;
};

extern TfrmSetting* frmSetting;
