// The saver window over the X11 half, in this process, on an Xvfb of the test's own: what the
// window shows is exactly the strips where the engine put them (through shared memory, and by
// plain transfer where the server has none, it is refused, the display is reached over TCP, or
// the server would put some other memory than our segments'), the count's limit on a low
// screen, and a new animation for a new window size.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/MaretoHack.h"
#include "engine/UthrScrSrv.h"
#include "platform/Application.h"
#include "platform/Image.h"
#include "platform/RunMode.h"
#include "platform/x11/X11Host.h"
#include "platform/x11/X11HostTesting.h"
#include "settings/SettingsSource.h"
#include "ui/UfrmScrSrv.h"
// Xlib last: its macros would break the names above.
#include "XServer.h"
// clang-format off
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
// clang-format on

namespace {

using x11test::PollUntil;

enum class Transfer {
    SharedMemory,
    Refused,
    ServerHasNone,
    OverTcp,          // "localhost:N": the name says nothing of where the server is
    ForeignSegments,  // the server's segment ids are another system's, as over ssh -X
};

// The server in an IPC namespace of its own holding segments anyone may attach, filled with
// grey: what a server on another machine has under the ids we send it. Root only.
constexpr int kForeignSegments = 32;
constexpr std::size_t kForeignSegmentBytes = std::size_t{1} << 20;
constexpr unsigned char kForeignByte = 0x7F;

void MakeForeignSegments() {
    if (::unshare(CLONE_NEWIPC) != 0) ::_exit(126);
    for (int i = 0; i < kForeignSegments; ++i) {
        const int id = ::shmget(IPC_PRIVATE, kForeignSegmentBytes, IPC_CREAT | 0666);
        void* at = id < 0 ? reinterpret_cast<void*>(-1) : ::shmat(id, nullptr, 0);
        if (at == reinterpret_cast<void*>(-1)) ::_exit(126);
        std::memset(at, kForeignByte, kForeignSegmentBytes);
        ::shmdt(at);
    }
}

// This thread in a new IPC namespace while the object lives: its segment ids start afresh,
// as the foreign server's did, so each one names one of that server's segments.
class FreshIpcNamespace {
public:
    FreshIpcNamespace() : old_(::open("/proc/self/ns/ipc", O_RDONLY | O_CLOEXEC)) {
        if (old_ < 0 || ::unshare(CLONE_NEWIPC) != 0) throw std::runtime_error("unshare failed");
    }
    ~FreshIpcNamespace() {
        EXPECT_EQ(::setns(old_, CLONE_NEWIPC), 0);
        ::close(old_);
    }
    FreshIpcNamespace(const FreshIpcNamespace&) = delete;
    FreshIpcNamespace& operator=(const FreshIpcNamespace&) = delete;

private:
    int old_;
};

int g_shmErrors = 0;
int CountError(Display*, XErrorEvent*) {
    ++g_shmErrors;
    return 0;
}

// What a client that trusts the attach gets: a row written into a segment of its own, put into
// a pixmap through it and read back. Whether the server took the segment without an error and
// put something else.
bool ServerPutsForeignMemory(Display* dpy) {
    const int screen = DefaultScreen(dpy);
    XShmSegmentInfo info{};
    XImage* image =
        XShmCreateImage(dpy, DefaultVisual(dpy, screen), static_cast<unsigned>(DefaultDepth(dpy, screen)),
                        ZPixmap, nullptr, &info, 8, 1);
    info.shmid = ::shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    info.shmaddr = image->data = static_cast<char*>(::shmat(info.shmid, nullptr, 0));
    ::shmctl(info.shmid, IPC_RMID, nullptr);
    for (int x = 0; x < 8; ++x) XPutPixel(image, x, 0, 0x102030UL * static_cast<unsigned long>(x + 1));
    const auto previous = XSetErrorHandler(&CountError);
    g_shmErrors = 0;
    XShmAttach(dpy, &info);
    const Pixmap target =
        XCreatePixmap(dpy, DefaultRootWindow(dpy), 8, 1, static_cast<unsigned>(DefaultDepth(dpy, screen)));
    GC gc = XCreateGC(dpy, target, 0, nullptr);
    XShmPutImage(dpy, target, gc, image, 0, 0, 0, 0, 8, 1, False);
    XImage* back = XGetImage(dpy, target, 0, 0, 8, 1, AllPlanes, ZPixmap);
    bool other = false;
    for (int x = 0; x < 8 && back != nullptr; ++x) {
        other = other || (XGetPixel(back, x, 0) & 0xFFFFFF) != (XGetPixel(image, x, 0) & 0xFFFFFF);
    }
    XShmDetach(dpy, &info);
    XSync(dpy, False);
    const bool accepted = g_shmErrors == 0 && back != nullptr;
    XSetErrorHandler(previous);
    if (back != nullptr) XDestroyImage(back);
    XFreeGC(dpy, gc);
    XFreePixmap(dpy, target);
    ::shmdt(info.shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
    return accepted && other;
}

class SaverOnXvfb : public testing::Test {
protected:
    static void SetUpTestSuite() {
        plat::Application::Instance().Initialize();
        // Losing the server here is a failure, not the quiet end the program makes of it.
        plat::x11::ExitCodeWhenServerGoes(70);
    }
    static void TearDownTestSuite() {
        for (auto& server : servers_) server.reset();
    }

    // Starts the saver on a new w x h window of the chosen server.
    void Start(unsigned w, unsigned h, settings::Values values, Transfer transfer = Transfer::SharedMemory) {
        const int which = transfer == Transfer::ServerHasNone     ? 1
                          : transfer == Transfer::OverTcp         ? 2
                          : transfer == Transfer::ForeignSegments ? 3
                                                                  : 0;
        if (transfer == Transfer::ForeignSegments) {
            if (::geteuid() != 0) GTEST_SKIP() << "IPC namespaces need root";
            ipc_.emplace();
        }
        if (!servers_[which]) {
            const std::string screen = "1280x1024x24";
            switch (which) {
                case 1:
                    servers_[1] = std::make_unique<x11test::Xvfb>(
                        screen, std::vector<std::string>{"-extension", "MIT-SHM"});
                    break;
                case 2:
                    servers_[2] =
                        std::make_unique<x11test::Xvfb>(screen, std::vector<std::string>{"-listen", "tcp"});
                    break;
                case 3:
                    servers_[3] = std::make_unique<x11test::Xvfb>(screen, std::vector<std::string>{},
                                                                  MakeForeignSegments);
                    break;
                default:
                    servers_[0] = std::make_unique<x11test::Xvfb>();
                    break;
            }
        }
        server_ = servers_[which].get();
        dpy_ = XOpenDisplay(server_->Name().c_str());
        ASSERT_NE(dpy_, nullptr);
        // The fixture is only worth its name if a client trusting the attach shows garbage.
        if (transfer == Transfer::ForeignSegments) {
            ASSERT_TRUE(ServerPutsForeignMemory(dpy_));
        }
        win_ = x11test::MakeWindow(dpy_, 0, 0, w, h);
        plat::x11::AllowSharedMemory(transfer != Transfer::Refused);
        const std::string display =
            transfer == Transfer::OverTcp ? "localhost" + server_->Name() : server_->Name();
        plat::x11::Connect(
            plat::x11::Target{plat::x11::Source::Given, static_cast<std::uint32_t>(win_), display});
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
        ipc_.reset();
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
        frmScrSrv->StopEngine();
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
            EXPECT_EQ(frmScrSrv->FStrips[i]->Top(), frmScrSrv->FEngine->LaneTops[i]) << "strip " << i;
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

    int Steps() const { return frmScrSrv->RepaintCount() / frmScrSrv->FEngine->FormationCount; }

    static inline std::unique_ptr<x11test::Xvfb> servers_[4];
    std::optional<FreshIpcNamespace> ipc_;
    x11test::Xvfb* server_ = nullptr;
    Display* dpy_ = nullptr;
    Window win_ = 0;
};

class StripsOnXvfb : public SaverOnXvfb, public testing::WithParamInterface<Transfer> {};

TEST_P(StripsOnXvfb, WindowShowsTheStripsWhereTheEngineDrewThem) {
    Start(900, 700, settings::Values{4, 300, settings::kDefaultTrainMask}, GetParam());
    EXPECT_EQ(plat::x11::UsesSharedMemory(), GetParam() == Transfer::SharedMemory);
    ASSERT_EQ(frmScrSrv->FEngine->FormationCount, 4);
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
    const char* const names[] = {"SharedMemory", "SharedMemoryRefused", "ServerWithoutSharedMemory",
                                 "OverTcp", "ServerPuttingForeignSegments"};
    return names[static_cast<int>(i.param)];
}

INSTANTIATE_TEST_SUITE_P(Transfers, StripsOnXvfb,
                         testing::Values(Transfer::SharedMemory, Transfer::Refused, Transfer::ServerHasNone,
                                         Transfer::OverTcp, Transfer::ForeignSegments),
                         TransferName);

// Shared memory is tried only through a local socket; a name with a host goes over TCP or is
// forwarded from another machine (ssh -X), and takes plain puts without asking the server.
TEST(DisplayName, SharedMemoryOnlyThroughALocalSocket) {
    const struct {
        const char* Name;
        bool Local;
    } cases[] = {
        {":0", true},
        {":1.0", true},
        {"unix:0", true},
        {"unix:10.1", true},
        {"unix/:0", true},
        {"/tmp/.X11-unix/X0", true},
        {"localhost:10.0", false},
        {"127.0.0.1:0", false},
        {"[::1]:0", false},
        {"host.example:0", false},
        {"tcp/localhost:0", false},
        {"tcp/:0", false},
        {"inet6/::1:0", false},
        {"host::0", false},
        {"", false},
        {"unix:", false},
        {"0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::x11::IsLocalDisplayName(c.Name), c.Local) << '"' << c.Name << '"';
}

TEST_F(SaverOnXvfb, AtMostTwoTrainsOnAWindowUpTo600PixelsHigh) {
    struct Case {
        unsigned Height;
        std::int32_t Count;
        std::int32_t Running;
    } cases[] = {{600, 4, 2}, {600, 3, 1}, {601, 4, 4}, {601, 3, 3}, {300, 2, 2}};
    for (const Case& c : cases) {
        Start(640, c.Height, settings::Values{c.Count, 100, settings::kDefaultTrainMask});
        EXPECT_EQ(frmScrSrv->FEngine->FormationCount, c.Running) << c.Height << " pixels, -count " << c.Count;
        EXPECT_EQ(frmScrSrv->FStrips.size(), static_cast<std::size_t>(c.Running));
        TearDown();
        frmScrSrv = nullptr;
        dpy_ = nullptr;
    }
}

// The client area counts in units of the pixel scale here as on Windows: the engine sizes its
// strips by it.
TEST_F(SaverOnXvfb, TheClientAreaCountsInUnitsOfThePixelScale) {
    Start(640, 480, settings::Values{1, 100, settings::kDefaultTrainMask});
    StopEngine();
    for (const std::int32_t k : {1, 2, 3}) {
        frmScrSrv->SetPixelScale(k);
        EXPECT_EQ(frmScrSrv->ClientWidth(), 640 / k) << "scale " << k;
        EXPECT_EQ(frmScrSrv->ClientHeight(), 480 / k) << "scale " << k;
    }
    frmScrSrv->SetPixelScale(1);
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
        EXPECT_EQ(frmScrSrv->FEngine->ScreenClientHeight, static_cast<std::int32_t>(s.Height));
        EXPECT_EQ(frmScrSrv->FEngine->FormationCount, s.Running);
        for (const plat::Image* strip : frmScrSrv->FStrips) {
            EXPECT_EQ(strip->Width(), static_cast<std::int32_t>(s.Width));
            EXPECT_EQ(strip->Picture().Width(), static_cast<std::int32_t>(s.Width));
        }
        ASSERT_TRUE(PumpUntil([&] { return Steps() >= 3; })) << "the new engine runs";
    }
    ExpectWindowShowsStrips();
}

}  // namespace
