// The settings dialog driven through the in-memory controls: what it shows for a settings
// file, how its handlers keep the fields and controls in step, what OK writes, and the
// owner window's life.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../common/TempDir.h"
#include "platform/Application.h"
#include "platform/FileIO.h"
#include "platform/memory/InMemory.h"
#include "platform/VersionInfo.h"
#include "platform/WindowApi.h"
#include "ui/UfrmSetting.h"
#include "ui/WorkArea.h"

namespace {

namespace fs = std::filesystem;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;

// Bits 0 to 16 without bit 4: 0x1FFFF - 0x10 = 0x1FFEF, which is the 131055 in the file below.
constexpr std::int32_t kAllButSeries4 = 0x1FFEF;
// What OK writes when there was no file before: CRLF line ends and a blank line after each
// section. Addition holds the speed and Formation the number of trains.
constexpr const char* kDefaultFile =
    "[Scrsrv_Main]\r\nAddition=100\r\nFormation=1\r\n\r\n[Scrsrv_Mareto]\r\nTrain=131055\r\n\r\n";

// Each test gets its own folder and owns its dialog through dialog_; frmSetting only points at the
// same object. The in-memory platform's state is global to the process, so what one test sets
// there stays until something resets it.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = temp_.Path();
        // The settings file is looked for beside the module under the module's name, so this leads
        // to the path Ini() gives. It has to be set before a dialog is made, because the dialog
        // finds its paths once, on construction.
        plat::mem::SetModuleFileName(dir_ / "Mareto.scr");
        plat::mem::SetVersionStrings({{"FileVersion", "1.0.0.0"}, {"LegalCopyright", "(C) Mareto"}});
        auto& log = plat::mem::Log();
        log.Calls.clear();
        // No foreground window means a dialog without an owner. Tests that want one set it before
        // Open().
        log.Foreground = 0;
        // Tall enough for the full limit of 4 trains; at 600 or less the limit is 2.
        log.Metrics[plat::SystemMetric::CyScreen] = 1080;
        log.WorkArea = plat::Rect{0, 0, 1920, 1040};
        plat::mem::ShownErrors().clear();
    }
    // The dialog goes first, while the in-memory platform and the folder are still there, and then
    // the global is cleared so that it does not point at a dead dialog. After Free() the reset has
    // nothing left to delete.
    void TearDown() override {
        dialog_.reset();
        frmSetting = nullptr;
    }

    fs::path Ini() const { return dir_ / "Mareto.ini"; }
    void WriteIni(const std::string& text) const { std::ofstream(Ini(), std::ios::binary) << text; }
    // A missing file gives nullopt and an empty one an empty string, so a test can tell "not
    // written" from "written empty".
    std::optional<std::string> ReadIni() const {
        std::ifstream in(Ini(), std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Creates the dialog and its window, as start-up and ShowModal do.
    TfrmSetting& Open() {
        // The global is set before RunCreate, and RunCreate comes before Show. Tests of the modal
        // loop do these steps themselves, with ShowModal in Show's place.
        dialog_.reset(new TfrmSetting());
        frmSetting = dialog_.get();
        dialog_->RunCreate();
        dialog_->Show();
        return *dialog_;
    }
    // release() hands the dialog over to Form::Free, so dialog_ is null afterwards and TearDown
    // cannot delete it a second time. A reference from Open() is dead after this call.
    void Free() { plat::Form::Free(dialog_.release()); }

    // Built from the boxes alone, not from FTrainMask, so that the two can be compared. They may
    // differ: bits above 16 have no box, and box 4 stays unticked even when its bit is set.
    static std::int32_t TickedMask(const TfrmSetting& d) {
        std::int32_t mask = 0;
        for (std::int32_t k = 0; k < SeriesTotal; ++k) {
            if (d.cbxSeries[static_cast<std::size_t>(k)]->Checked()) mask |= 1 << k;
        }
        return mask;
    }

    // Declared before dialog_, so it is destroyed after it: members go in reverse order, and the
    // folder outlives the dialog.
    testutil::TempDir temp_{"dialog"};
    fs::path dir_;
    std::unique_ptr<TfrmSetting> dialog_;
};

// Opening and closing without OK must leave no file behind, hence the last check comes after
// Free().
TEST_F(DialogTest, WithoutSettingsFileShowsDefaultsAndCreatesNothing) {
    TfrmSetting& d = Open();
    EXPECT_EQ(d.FMaxSpeed, 100);
    EXPECT_EQ(d.FFormation, 1);
    EXPECT_EQ(d.FTrainMask, kAllButSeries4);
    EXPECT_EQ(d.tbrAddition->Min(), 10);
    EXPECT_EQ(d.tbrAddition->Max(), 300);
    EXPECT_EQ(d.tbrAddition->Position(), 100);
    EXPECT_EQ(d.FSpeedEdit->Text(), "100");
    EXPECT_EQ(d.FFormationEdit->Text(), "1");
    EXPECT_EQ(d.updFormation->Position(), 1);
    EXPECT_EQ(d.updFormation->Max(), 4);
    EXPECT_EQ(TickedMask(d), kAllButSeries4);
    // Series 4 has a box like the others, but it is disabled because no trains exist for it.
    for (std::int32_t k = 0; k < SeriesTotal; ++k)
        EXPECT_EQ(d.cbxSeries[static_cast<std::size_t>(k)]->Enabled(), k != 4);
    EXPECT_FALSE(d.FUpdating);

    EXPECT_TRUE(d.imgAppIcon->ShowsIcon());
    EXPECT_EQ(d.lblURI->Text(), AuthorPageUri);
    EXPECT_EQ(d.lblMail->Text(), ContactMailAddress);
    EXPECT_EQ(d.lblAppName->Text(), "Maretoスクリーンセーバ Ver 1.0.0.0");
    EXPECT_EQ(d.lblCopyRight->Text(), "(C) Mareto");
    // Right-justified and sized to its text: the right edge stays where the form put it.
    EXPECT_EQ(d.lblCopyRight->Left() + d.lblCopyRight->Width(), 466);
    EXPECT_TRUE(plat::mem::ShownErrors().empty());
    Free();
    EXPECT_FALSE(fs::exists(Ini()));
}

TEST_F(DialogTest, LayoutFollowsTheFormDescription) {
    TfrmSetting& d = Open();
    EXPECT_EQ(d.Caption(), "設定とか（のつもり）");
    EXPECT_EQ(d.ClientWidth(), 474);
    EXPECT_EQ(d.ClientHeight(), 277);
    // The run-time edits take the hidden design-time edits' places; the up-down sits against
    // the formation edit's right edge.
    EXPECT_FALSE(d.edtAddition_t->Visible());
    EXPECT_FALSE(d.edtFormation_t->Visible());
    EXPECT_EQ(d.FSpeedEdit->ParentBox(), d.gbxAddition.get());
    EXPECT_EQ(d.FFormationEdit->ParentBox(), d.gbxFormation.get());
    EXPECT_EQ(std::make_tuple(d.FSpeedEdit->Left(), d.FSpeedEdit->Top(), d.FSpeedEdit->Width(),
                              d.FSpeedEdit->Height()),
              std::make_tuple(324, 24, 33, 21));
    EXPECT_EQ(std::make_tuple(d.FFormationEdit->Left(), d.FFormationEdit->Top()), std::make_tuple(14, 24));
    // The formation edit's left of 14 plus a width of 33.
    EXPECT_EQ(d.updFormation->Left(), 47);
    // Alignment is a window style given at creation, so it is read from the creation parameters:
    // the run-time edit is right-aligned, the hidden one it replaces is not.
    EXPECT_NE(d.FSpeedEdit->LastParams().Style & plat::cs::kEsRight, 0u);
    EXPECT_EQ(d.edtAddition_t->LastParams().Style & plat::cs::kEsRight, 0u);
    EXPECT_EQ(d.FSpeedEdit->TabOrder(), 2);
    EXPECT_EQ(d.btnOK->LastParams().Id, plat::cs::kIdOk);
    EXPECT_EQ(d.btnCancel->LastParams().Id, plat::cs::kIdCancel);
    EXPECT_EQ(d.cbxSeries[14]->Text(), "支線 T型");
    EXPECT_EQ(std::make_tuple(d.cbxSeries[10]->Left(), d.cbxSeries[10]->Top(), d.cbxSeries[10]->TabOrder()),
              std::make_tuple(228, 65, 11));
}

// Mask is the value the field keeps from the file, Ticked what the boxes can show of it; UpDownMax
// is the arrows' limit, which follows from the screen height.
struct StoredCase {
    const char* Name;
    std::string File;
    std::int32_t ScreenHeight;
    std::int32_t Speed, Formation, Mask, UpDownMax, Ticked;
};

class StoredSettings : public DialogTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredSettings, DialogShowsWhatTheReaderGives) {
    const StoredCase& c = GetParam();
    // Must come before Open(), as the limit on trains is worked out from the height while the
    // dialog is being set up.
    plat::mem::Log().Metrics[plat::SystemMetric::CyScreen] = c.ScreenHeight;
    WriteIni(c.File);
    TfrmSetting& d = Open();
    EXPECT_EQ(d.FMaxSpeed, c.Speed);
    EXPECT_EQ(d.FSpeedEdit->Text(), std::to_string(c.Speed));
    EXPECT_EQ(d.tbrAddition->Position(), c.Speed);
    EXPECT_EQ(d.FFormation, c.Formation);
    EXPECT_EQ(d.FFormationEdit->Text(), std::to_string(c.Formation));
    EXPECT_EQ(d.updFormation->Position(), c.Formation);
    EXPECT_EQ(d.updFormation->Max(), c.UpDownMax);
    EXPECT_EQ(d.FTrainMask, c.Mask);
    EXPECT_EQ(TickedMask(d), c.Ticked);
}

// Short4 and Just601 stand on either side of the height limit: 4 trains become 2 at 600 and stay 4
// at 601. Limits also shows that section and key names match in any case. In Bit4AndHex, $C8 is 12
// * 16 + 8 = 200, and 0x13 is bits 0, 1 and 4: the field keeps all three, while the boxes show
// only 0x3. The lambda supplies the test names, which GoogleTest wants made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, StoredSettings,
    ::testing::Values(
        StoredCase{"Tall4", "[Scrsrv_Main]\nFormation=4\nAddition=250\n", 1080, 250, 4, kAllButSeries4, 4,
                   kAllButSeries4},
        StoredCase{"Short4", "[Scrsrv_Main]\nFormation=4\n", 600, 100, 2, kAllButSeries4, 2, kAllButSeries4},
        StoredCase{"Just601", "[Scrsrv_Main]\nFormation=4\n", 601, 100, 4, kAllButSeries4, 4, kAllButSeries4},
        StoredCase{"Limits", "[scrsrv_main]\nformation=0\naddition=5\n", 1080, 10, 1, kAllButSeries4, 4,
                   kAllButSeries4},
        StoredCase{"AllBits", "[Scrsrv_Mareto]\nTrain=-1\n", 1080, 100, 1, -1, 4, kAllButSeries4},
        StoredCase{"NoTrain", "[Scrsrv_Mareto]\nTrain=0\n", 1080, 100, 1, 0, 4, 0},
        StoredCase{"Bit4AndHex", "[Scrsrv_Main]\nAddition=$C8\n[Scrsrv_Mareto]\nTrain=0x13\n", 1080, 200, 1,
                   0x13, 4, 0x3}),
    [](const auto& p) { return std::string(p.param.Name); });

// Numbers out of range go to the nearer limit, and text that is no number gives the default of
// 100. "abc" follows a case that left 300, so the result is the default and not the previous
// value. A leading blank is accepted, but a trailing letter spoils the whole text.
TEST_F(DialogTest, SpeedEditIsCorrectedAtOnceAndMovesTheTrackBar) {
    TfrmSetting& d = Open();
    const struct {
        const char* Typed;
        const char* Shown;
        std::int32_t Speed;
    } cases[] = {{"", "100", 100},    {"1", "10", 10},      {"400", "300", 300},  {"abc", "100", 100},
                 {"$C8", "200", 200}, {" 150", "150", 150}, {"150x", "100", 100}, {"300", "300", 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        d.FSpeedEdit->SetText(c.Typed);
        EXPECT_EQ(d.FSpeedEdit->Text(), c.Shown);
        EXPECT_EQ(d.FMaxSpeed, c.Speed);
        EXPECT_EQ(d.tbrAddition->Position(), c.Speed);
        EXPECT_FALSE(d.FUpdating);
    }
}

// The low screen limits a stored value and the arrows to 2, but not what is typed: 4 is accepted
// here and is also what OK saves at the end.
TEST_F(DialogTest, FormationEditAcceptsOneToFourOnEveryScreen) {
    plat::mem::Log().Metrics[plat::SystemMetric::CyScreen] = 600;
    TfrmSetting& d = Open();
    const struct {
        const char* Typed;
        const char* Shown;
        std::int32_t Formation;
    } cases[] = {{"4", "4", 4}, {"9", "4", 4}, {"0", "1", 1}, {"two", "1", 1}, {"2", "2", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        d.FFormationEdit->SetText(c.Typed);
        EXPECT_EQ(d.FFormationEdit->Text(), c.Shown);
        EXPECT_EQ(d.FFormation, c.Formation);
    }
    // The arrows stop at the small screen's limit and write into the edit.
    d.updFormation->Click(true);
    d.updFormation->Click(true);
    EXPECT_EQ(d.FFormationEdit->Text(), "2");
    // The loop's last case left 2, already the arrows' limit, so the two clicks up changed nothing
    // and one click down gives 1.
    d.updFormation->Click(false);
    EXPECT_EQ(d.FFormation, 1);
    d.FFormationEdit->SetText("4");
    d.btnOK->Click();
    EXPECT_THAT(ReadIni().value_or(""), HasSubstr("Formation=4\r\n"));
}

// Moving the bar writes the edit, whose own change handler can set the bar in turn; the position
// must survive that round trip. 10 and 300 are the bar's ends.
TEST_F(DialogTest, TrackBarUpdatesTheEditWithoutTheEditUndoingIt) {
    TfrmSetting& d = Open();
    for (std::int32_t pos : {10, 137, 300}) {
        d.tbrAddition->SetPosition(pos);
        EXPECT_EQ(d.FMaxSpeed, pos);
        EXPECT_EQ(d.FSpeedEdit->Text(), std::to_string(pos));
        EXPECT_EQ(d.tbrAddition->Position(), pos);
    }
}

// Train=-1 sets all 32 bits, so a handler that touched more than its own bit would show at once.
TEST_F(DialogTest, SeriesBoxesSetAndClearTheirBitOnly) {
    WriteIni("[Scrsrv_Mareto]\nTrain=-1\n");
    TfrmSetting& d = Open();
    d.cbxSeries[3]->Click();
    EXPECT_EQ(d.FTrainMask, ~(1 << 3));
    d.cbxSeries[3]->Click();
    EXPECT_EQ(d.FTrainMask, -1);
    // Box 4 is unticked already, so clearing it changes nothing and its bit stays. The 16 others
    // clear theirs, which leaves bits 17 to 31 and bit 4: 0xFFFE0010.
    for (auto& box : d.cbxSeries) box->SetChecked(false);
    EXPECT_EQ(d.FTrainMask, static_cast<std::int32_t>(0xFFFE0010));  // bit 4 and bits above 16 stay
    // The bits left over belong to no series with trains and are not saved, hence Train=0. The
    // section already in the file keeps its place at the top and the missing one is added after
    // it, the reverse of kDefaultFile's order.
    d.btnOK->Click();
    EXPECT_EQ(ReadIni(),
              "[Scrsrv_Mareto]\r\nTrain=0\r\n\r\n[Scrsrv_Main]\r\nAddition=100\r\nFormation=1\r\n\r\n");
}

TEST_F(DialogTest, OkWritesTheSettingsAndEndsTheModalLoop) {
    dialog_.reset(new TfrmSetting());
    dialog_->RunCreate();
    // The steps run inside the modal loop, so they have to be queued before ShowModal is called.
    // OK ends the loop by way of the modal result.
    plat::mem::SetModalInput({[](plat::Form& f) { static_cast<TfrmSetting&>(f).btnOK->Click(); }});
    EXPECT_EQ(dialog_->ShowModal(), plat::mr::kOk);
    EXPECT_EQ(ReadIni(), kDefaultFile);
}

TEST_F(DialogTest, CancelWritesNothing) {
    WriteIni("[Scrsrv_Main]\nAddition=20\n");
    dialog_.reset(new TfrmSetting());
    dialog_->RunCreate();
    plat::mem::SetModalInput({[](plat::Form& f) { static_cast<TfrmSetting&>(f).FSpeedEdit->SetText("250"); },
                              [](plat::Form& f) { static_cast<TfrmSetting&>(f).btnCancel->Click(); }});
    EXPECT_EQ(dialog_->ShowModal(), plat::mr::kCancel);
    // Compared byte for byte: even a save of unchanged values would show, because saving writes
    // CRLF line ends and the missing keys.
    EXPECT_EQ(ReadIni(), "[Scrsrv_Main]\nAddition=20\n");
}

TEST_F(DialogTest, FailedSaveIsShownAndKeepsTheDialogOpenWithItsValues) {
    // Set before the dialog is made, which fixes the path it will save to.
    plat::mem::SetModuleFileName(dir_ / "gone" / "Mareto.scr");  // a folder that does not exist
    dialog_.reset(new TfrmSetting());
    dialog_->RunCreate();
    auto dialog = [](plat::Form& f) -> TfrmSetting& { return static_cast<TfrmSetting&>(f); };
    // Four steps in one modal loop: type a speed, fail to save, check and create the folder, save
    // again. The lambdas capture by reference, which holds because ShowModal returns before these
    // locals end.
    plat::mem::SetModalInput({
        [&](plat::Form& f) { dialog(f).FSpeedEdit->SetText("250"); },
        [&](plat::Form& f) { dialog(f).btnOK->Click(); },
        [&](plat::Form& f) {
            // The loop is still open after the failed save, with the values as they were.
            EXPECT_EQ(dialog(f).ModalResult(), plat::mr::kNone);
            EXPECT_EQ(dialog(f).FSpeedEdit->Text(), "250");
            // ElementsAre with one matcher also demands that the error was shown exactly once.
            EXPECT_THAT(plat::mem::ShownErrors(), ElementsAre(HasSubstr("Mareto.ini")));
            // With the folder in place the second OK succeeds, without the dialog being reopened
            // or the speed typed again.
            fs::create_directories(dir_ / "gone");
        },
        [&](plat::Form& f) { dialog(f).btnOK->Click(); },
    });
    EXPECT_EQ(dialog_->ShowModal(), plat::mr::kOk);
    std::ifstream in(dir_ / "gone" / "Mareto.ini", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_THAT(text, HasSubstr("Addition=250\r\n"));
}

TEST_F(DialogTest, UnreadableFileIsReportedAndTheDialogStartsFromDefaults) {
    // A folder takes the settings file's name, so the path exists but yields no text.
    fs::create_directories(Ini());  // opening works, reading fails
    TfrmSetting& d = Open();
    EXPECT_THAT(plat::mem::ShownErrors(), ElementsAre(HasSubstr("Mareto.ini")));
    EXPECT_EQ(d.FMaxSpeed, 100);
    EXPECT_EQ(d.FSpeedEdit->Text(), "100");
    EXPECT_EQ(d.tbrAddition->Position(), 100);
    EXPECT_EQ(d.FFormation, 1);
    EXPECT_EQ(TickedMask(d), kAllButSeries4);
    // A failed read must not cut the set-up short: the labels are still filled.
    EXPECT_EQ(d.lblURI->Text(), AuthorPageUri);
}

TEST_F(DialogTest, VersionResourceFailuresNameTheUnitAndLine) {
    const struct {
        std::map<std::string, std::string> Strings;
        bool Readable;
        const char* Line;
        const char* AppName;
    } cases[] = {{{}, false, "line 386", "Maretoスクリーンセーバ Ver x.x.x"},
                 {{{"FileVersion", "1.2.3.4"}}, true, "line 387", "Maretoスクリーンセーバ Ver 1.2.3.4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        // The list of errors only grows, so without this the second pass would also see the first
        // one's message.
        plat::mem::ShownErrors().clear();
        plat::mem::SetVersionStrings(c.Strings, c.Readable);
        TfrmSetting& d = Open();
        EXPECT_THAT(plat::mem::ShownErrors(),
                    ElementsAre(AllOf(HasSubstr("UfrmSetting"), HasSubstr(c.Line))));
        EXPECT_EQ(d.lblAppName->Text(), c.AppName);
        EXPECT_EQ(d.lblCopyRight->Text(), "Copyright (C) ...");
        EXPECT_EQ(d.lblURI->Text(), AuthorPageUri);  // everything before the version is filled
        Free();
    }
}

// The links are drawn in the system's link colour; under the pointer purple, or in a
// high-contrast theme the system's link colour again, so that they stay legible there.
TEST_F(DialogTest, LinkLabelsChangeColourOnHoverAndOpenTheirTargets) {
    for (const bool highContrast : {false, true}) {
        SCOPED_TRACE(highContrast ? "high contrast" : "default theme");
        plat::mem::Look() = plat::mem::SystemLook{};
        plat::mem::Look().HighContrast = highContrast;
        // A colour set here, so that the checks below prove the label takes its colour from the
        // system's look.
        if (highContrast) plat::mem::Look().Link = plat::Rgb(0xFF, 0xFF, 0x00);
        const plat::Pixel link = plat::mem::Look().Link;
        TfrmSetting& d = Open();
        for (plat::Label* l : {d.lblURI.get(), d.lblMail.get()}) {
            plat::Label& uri = *l;
            EXPECT_TRUE(uri.HandCursor());
            EXPECT_TRUE(uri.Link());
            EXPECT_EQ(uri.Font().Color, link);
            EXPECT_TRUE(uri.Font().Underline);
            uri.PerformMouseEnter();
            EXPECT_EQ(uri.Font().Color, highContrast ? link : plat::Rgb(128, 0, 128));
            EXPECT_TRUE(uri.Font().Underline);
            uri.PerformMouseLeave();
            EXPECT_EQ(uri.Font().Color, link);
            // Leaving brings back the colour but not the underline the label started with.
            EXPECT_FALSE(uri.Font().Underline);
        }
        Free();
    }
    // The last pass left the high-contrast look in the global state; the default is put back for
    // the rest of this test and for those that follow.
    plat::mem::Look() = plat::mem::SystemLook{};
    TfrmSetting& d = Open();

    plat::mem::Log().Calls.clear();
    d.lblMail->PerformClick();
    d.lblURI->PerformClick();
    // A label's Tag chooses what a click opens. With a value that belongs to neither link the
    // third click does nothing, so only two calls are expected.
    d.lblMail->Tag = 7;
    d.lblMail->PerformClick();
    EXPECT_EQ(plat::mem::Log().Calls,
              (std::vector<std::string>{"ShellExecute(open,mailto:info@mareto.example.jp)",
                                        "ShellExecute(open,https://mareto.example.jp/)"}));
}

TEST_F(DialogTest, LinksAreLastInTabOrderAndEnterOrSpaceOpensThem) {
    TfrmSetting& d = Open();
    EXPECT_TRUE(d.lblMail->TabStop());
    EXPECT_TRUE(d.lblURI->TabStop());
    EXPECT_GT(d.lblMail->TabOrder(), d.gbxFormation->TabOrder());
    EXPECT_GT(d.lblURI->TabOrder(), d.lblMail->TabOrder());
    EXPECT_FALSE(d.lblAppName->TabStop());

    // Taken tells whether the label used the key itself. A key it does not take is left to the
    // dialog, so Enter on a plain label can still press the default button.
    const struct {
        plat::Label* Label;
        std::uint16_t Key;
        bool Taken;
    } keys[] = {{d.lblMail.get(), plat::vk::kReturn, true},
                {d.lblURI.get(), plat::vk::kSpace, true},
                {d.lblURI.get(), 0x41, false},                    // A
                {d.lblAppName.get(), plat::vk::kReturn, false}};  // not a link: the default button's
    plat::mem::Log().Calls.clear();
    for (const auto& k : keys)
        EXPECT_EQ(k.Label->PerformKeyDown(k.Key), k.Taken) << k.Label->Text() << " " << k.Key;
    EXPECT_EQ(plat::mem::Log().Calls,
              (std::vector<std::string>{"ShellExecute(open,mailto:info@mareto.example.jp)",
                                        "ShellExecute(open,https://mareto.example.jp/)"}));
}

TEST_F(DialogTest, ForegroundWindowIsOwnerAndDisabledUntilTheDialogIsFreed) {
    // 0x777 is the 1911 that appears in the logged calls.
    plat::mem::Log().Foreground = 0x777;
    Open();
    EXPECT_EQ(dialog_->FOwnerWnd, 0x777u);
    EXPECT_EQ(plat::mem::LastCreateParams(*dialog_).WndParent, 0x777u);
    EXPECT_EQ(plat::mem::Log().Calls.back(), "ShowWindow(65552,SW_HIDE)");
    const std::vector<std::string> disabled{"EnableWindow(1911,FALSE)"};
    // Picks the EnableWindow calls out of the log in their order, so that both comparisons also
    // prove none was made twice.
    auto enables = [] {
        std::vector<std::string> v;
        for (const auto& c : plat::mem::Log().Calls) {
            if (c.starts_with("EnableWindow")) v.push_back(c);
        }
        return v;
    };
    EXPECT_EQ(enables(), disabled);
    Free();
    EXPECT_EQ(enables(), (std::vector<std::string>{"EnableWindow(1911,FALSE)", "EnableWindow(1911,TRUE)"}));
}

// Screen Saver Settings on a monitor right of the primary, its taskbar at the top: the dialog
// opens centred in that monitor's work area.
TEST_F(DialogTest, TheDialogOpensOnItsOwnersMonitor) {
    plat::mem::Log().Foreground = 0x777;
    plat::mem::Log().WorkAreas = {{0x777, plat::Rect{1920, 40, 4480, 1440}}};
    TfrmSetting& d = Open();
    // The work area is 4480 - 1920 = 2560 wide and 1440 - 40 = 1400 high, and its origin is added
    // to the centred offset.
    EXPECT_EQ(d.Left(), 1920 + (2560 - d.Width()) / 2);
    EXPECT_EQ(d.Top(), 40 + (1400 - d.Height()) / 2);
}

// A window left disabled takes no input, so the owner must be released on this path as well as
// through Free().
TEST_F(DialogTest, OwnerIsEnabledAgainWhenTheDialogDiesWithoutFree) {
    plat::mem::Log().Foreground = 0x777;
    Open();
    dialog_.reset();  // no DestroyHandle: the destructor still lets the owner go
    EXPECT_EQ(plat::mem::Log().Calls.back(), "EnableWindow(1911,TRUE)");
}

// Moved to a monitor of another DPI, the dialog takes the suggested place and the size and
// scale of a dialog opened at that DPI. (The windows' own rectangles and fonts are compared
// under Wine, by dialog_dpi_e2e.)
TEST_F(DialogTest, DpiChangeGivesTheLayoutOfADialogOpenedAtThatDpi) {
    // Measures a second dialog created at the given DPI while the first stays open, frees it and
    // puts the DPI back to 96. It stays out of dialog_, which holds the dialog under test.
    const auto opened = [](int dpi) {
        plat::mem::Log().Dpi = dpi;
        auto* d = new TfrmSetting();
        d->RunCreate();
        d->Show();
        const auto look = std::make_tuple(d->Dpi(), d->Width(), d->Height(), d->lblCopyRight->Left());
        plat::Form::Free(d);
        plat::mem::Log().Dpi = 96;
        return look;
    };
    TfrmSetting& d = Open();
    // Up, part of the way down and back to the start, so that sizes scaled from the previous size
    // instead of from the design would drift.
    for (const int dpi : {192, 144, 96}) {
        const auto reference = opened(dpi);
        // The rectangle is scaled from the present width, so from the second round on it is not
        // the reference size: about 2W at 192 becomes 3W at 144, where a fresh dialog has 1.5W.
        // Only its top left corner is to be used.
        d.PerformDpiChanged(dpi,
                            plat::Rect{300, 200, 300 + d.Width() * dpi / 96, 200 + d.Height() * dpi / 96});
        EXPECT_EQ(std::make_tuple(d.Dpi(), d.Width(), d.Height(), d.lblCopyRight->Left()), reference) << dpi;
        EXPECT_EQ(std::make_tuple(d.Left(), d.Top()), std::make_tuple(300, 200)) << dpi;
    }
    EXPECT_TRUE(plat::mem::ShownErrors().empty());
}

// Centred in the work area of the owner's monitor, the work area's origin included.
TEST_F(DialogTest, CenterOnWorkAreaOfTheOwnersMonitor) {
    constexpr plat::WindowHandle kOwner = 0x700;
    // With the taskbar left and top, the left edge is 100 + (1280 - 480) / 2 = 500 and the top 40
    // + (1024 - 300) / 2 = 402. In the oversized case -81 / 2 is -40 and -101 / 2 is -50, since
    // C++ division truncates towards zero; rounding down would give -41 and -51.
    const struct {
        const char* Name;
        plat::Rect Area;  // the owner's monitor's; the primary's stays 0, 0, 1920, 1040
        plat::WindowHandle Owner;
        std::int32_t W, H, Left, Top;
    } cases[] = {{"primary", {0, 0, 1920, 1040}, kOwner, 480, 300, 720, 370},
                 {"remainder dropped", {0, 0, 1921, 1041}, kOwner, 480, 300, 720, 370},
                 {"taskbar left and top", {100, 40, 1380, 1064}, kOwner, 480, 300, 500, 402},
                 {"monitor right of the primary", {1920, 0, 4480, 1400}, kOwner, 480, 300, 2960, 550},
                 {"monitor left of and above it", {-2560, -360, 0, 1040}, kOwner, 480, 300, -1520, 190},
                 {"larger than the work area", {0, 0, 400, 200}, kOwner, 481, 301, -40, -50},
                 {"no owner: the primary", {1920, 0, 4480, 1400}, 0, 480, 300, 720, 370}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        plat::mem::Log().WorkAreas = {{kOwner, c.Area}};
        plat::Form f;
        // No case expects 5, so a form that was never moved fails.
        f.SetBounds(5, 5, c.W, c.H);
        CenterOnWorkArea(f, c.Owner);
        EXPECT_EQ(f.Left(), c.Left);
        EXPECT_EQ(f.Top(), c.Top);
        EXPECT_EQ(f.Width(), c.W);
    }
}

}  // namespace
