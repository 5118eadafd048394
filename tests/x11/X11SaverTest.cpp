// The saver window over the X11 half, in this process, on an Xvfb of the test's own: what the
// window shows is exactly the strips where the engine put them (through shared memory, and by
// plain transfer where the server has none or it is refused), the count's limit on a low
// screen, and a new animation for a new window size.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/MaretoHack.h"
#include "engine/UthrScrSrv.h"
#include "platform/Application.h"
#include "platform/Image.h"
#include "platform/RunMode.h"
#include "platform/X11Host.h"
#include "settings/SettingsSource.h"
#include "ui/UfrmScrSrv.h"
// Xlib last: its macros would break the names above.
#include "XServer.h"

namespace {

using x11test::PollUntil;

enum class Transfer { SharedMemory, Refused, ServerHasNone };

class SaverOnXvfb : public testing::Test {
protected:
    static void SetUpTestSuite() {
        plat::Application::Instance().Initialize();
        // Losing the server here is a failure, not the quiet end the program makes of it.
        plat::x11::ExitCodeWhenServerGoes(70);
    }
    static void TearDownTestSuite() {
        servers_[0].reset();
        servers_[1].reset();
    }

    // Starts the saver on a new w x h window of the chosen server.
    void Start(unsigned w, unsigned h, settings::Values values, Transfer transfer = Transfer::SharedMemory) {
        const int which = transfer == Transfer::ServerHasNone ? 1 : 0;
        if (!servers_[which]) {
            servers_[which] = which == 0
                                  ? std::make_unique<x11test::Xvfb>()
                                  : std::make_unique<x11test::Xvfb>(
                                        "1280x1024x24", std::vector<std::string>{"-extension", "MIT-SHM"});
        }
        server_ = servers_[which].get();
        dpy_ = XOpenDisplay(server_->Name().c_str());
        ASSERT_NE(dpy_, nullptr);
        win_ = x11test::MakeWindow(dpy_, 0, 0, w, h);
        plat::x11::AllowSharedMemory(transfer != Transfer::Refused);
        plat::x11::Connect(
            plat::x11::Target{plat::x11::Source::Given, static_cast<std::uint32_t>(win_), server_->Name()});
        plat::x11::SetResizeHandler([] { RestartSaver(); });
        IsPreview = false;
        PreviewParent = 0;
        plat::Application::Instance().CreateForm(frmScrSrv, settings::FixedSource(values));
        frmScrSrv->Show();
    }

    void TearDown() override {
        if (frmScrSrv != nullptr) {
            TthrScrSrv* engine = frmScrSrv->FEngine;
            StopEngine();
            plat::x11::ResetApplication();
            delete engine;
            frmScrSrv = nullptr;
        }
        plat::x11::SetResizeHandler(nullptr);
        plat::x11::Disconnect();
        plat::x11::AllowSharedMemory(true);
        if (dpy_ != nullptr) {
            XDestroyWindow(dpy_, win_);
            XCloseDisplay(dpy_);
        }
    }

    // Runs the loop until pred holds.
    static bool PumpUntil(const std::function<bool()>& pred) {
        return PollUntil([&] {
            plat::x11::Pump(10);
            return pred();
        });
    }

    static void StopEngine() {
        if (frmScrSrv->FEngine == nullptr) return;
        frmScrSrv->FEngine->Terminate();
        frmScrSrv->FEngine->WaitFor();
        plat::x11::Pump(0);
        plat::x11::Sync();
    }

    // Stops the engine and compares every pixel of the window with the strips, topmost last.
    // Returns whether any train was in sight.
    bool ExpectWindowShowsStrips() {
        StopEngine();
        const int w = frmScrSrv->ClientWidth();
        const int h = frmScrSrv->ClientHeight();
        XImage* image = XGetImage(dpy_, win_, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                  AllPlanes, ZPixmap);
        EXPECT_NE(image, nullptr);
        if (image == nullptr) return false;
        for (std::size_t i = 0; i < frmScrSrv->FStrips.size(); ++i) {
            EXPECT_EQ(frmScrSrv->FStrips[i]->Top(), LaneTops[i]) << "strip " << i;
        }
        long mismatches = 0;
        bool content = false;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                plat::Pixel expected = plat::kBlack;
                for (const plat::Image* strip : frmScrSrv->FStrips) {
                    const plat::Bitmap& picture = strip->Picture();
                    if (y >= strip->Top() && y < strip->Top() + picture.Height() && x < picture.Width()) {
                        expected = picture.At(x, y - strip->Top());
                    }
                }
                const auto shown = static_cast<plat::Pixel>(XGetPixel(image, x, y) & 0xFFFFFF);
                content = content || shown != plat::kBlack;
                if (shown != expected && mismatches++ < 5) {
                    ADD_FAILURE() << "at (" << x << ", " << y << "): shown " << std::hex << shown
                                  << ", strip " << expected;
                }
            }
        }
        XDestroyImage(image);
        EXPECT_EQ(mismatches, 0);
        return content;
    }

    int Steps() const { return frmScrSrv->RepaintCount() / FormationCount; }

    static inline std::unique_ptr<x11test::Xvfb> servers_[2];
    x11test::Xvfb* server_ = nullptr;
    Display* dpy_ = nullptr;
    Window win_ = 0;
};

class StripsOnXvfb : public SaverOnXvfb, public testing::WithParamInterface<Transfer> {};

TEST_P(StripsOnXvfb, WindowShowsTheStripsWhereTheEngineDrewThem) {
    Start(900, 700, settings::Values{4, 300, settings::kDefaultTrainMask}, GetParam());
    EXPECT_EQ(plat::x11::UsesSharedMemory(), GetParam() == Transfer::SharedMemory);
    ASSERT_EQ(FormationCount, 4);
    // A round can end with every train beyond the edges; a few rounds show one in sight.
    bool content = false;
    for (int round = 0; round < 4 && !content && !HasFailure(); ++round) {
        if (round > 0) RestartSaver();
        ASSERT_TRUE(PumpUntil([&] { return Steps() >= 12; }));
        content = ExpectWindowShowsStrips();
    }
    EXPECT_TRUE(content) << "no train came into sight";
}

std::string TransferName(const testing::TestParamInfo<Transfer>& i) {
    const char* const names[] = {"SharedMemory", "SharedMemoryRefused", "ServerWithoutSharedMemory"};
    return names[static_cast<int>(i.param)];
}

INSTANTIATE_TEST_SUITE_P(Transfers, StripsOnXvfb,
                         testing::Values(Transfer::SharedMemory, Transfer::Refused, Transfer::ServerHasNone),
                         TransferName);

TEST_F(SaverOnXvfb, AtMostTwoTrainsOnAWindowUpTo600PixelsHigh) {
    struct Case {
        unsigned Height;
        std::int32_t Count;
        std::int32_t Running;
    } cases[] = {{600, 4, 2}, {600, 3, 1}, {601, 4, 4}, {601, 3, 3}, {300, 2, 2}};
    for (const Case& c : cases) {
        Start(640, c.Height, settings::Values{c.Count, 100, settings::kDefaultTrainMask});
        EXPECT_EQ(FormationCount, c.Running) << c.Height << " pixels, -count " << c.Count;
        EXPECT_EQ(frmScrSrv->FStrips.size(), static_cast<std::size_t>(c.Running));
        TearDown();
        frmScrSrv = nullptr;
        dpy_ = nullptr;
    }
}

TEST_F(SaverOnXvfb, ANewSizeStartsTheAnimationAfresh) {
    Start(800, 700, settings::Values{4, 300, settings::kDefaultTrainMask});
    ASSERT_TRUE(PumpUntil([&] { return Steps() >= 3; }));
    struct Size {
        unsigned Width, Height;
        std::int32_t Running;
    } sizes[] = {{1000, 720, 4}, {500, 300, 2}};
    for (const Size& s : sizes) {
        XResizeWindow(dpy_, win_, s.Width, s.Height);
        XSync(dpy_, False);
        ASSERT_TRUE(
            PumpUntil([&] { return frmScrSrv->ClientWidth() == static_cast<std::int32_t>(s.Width); }));
        ASSERT_NE(frmScrSrv->FEngine, nullptr);
        EXPECT_EQ(ScreenClientHeight, static_cast<std::int32_t>(s.Height));
        EXPECT_EQ(FormationCount, s.Running);
        for (const plat::Image* strip : frmScrSrv->FStrips) {
            EXPECT_EQ(strip->Width(), static_cast<std::int32_t>(s.Width));
            EXPECT_EQ(strip->Picture().Width(), static_cast<std::int32_t>(s.Width));
        }
        ASSERT_TRUE(PumpUntil([&] { return Steps() >= 3; })) << "the new engine runs";
    }
    ExpectWindowShowsStrips();
}

}  // namespace
