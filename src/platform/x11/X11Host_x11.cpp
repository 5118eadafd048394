// The connection to the X server, the hack's window and the event loop.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <utility>

#include "platform/Application.h"
#include "base/Checked.h"
#include "base/Errors.h"
#include "platform/Form.h"
#include "platform/Thread.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Host.h"

namespace plat::x11 {
namespace {

// A window of our own, for trying the hack by hand: tall enough for four trains.
constexpr unsigned kOwnWidth = 1024;
constexpr unsigned kOwnHeight = 640;
constexpr std::uint16_t kVkEscape = 0x1B;
constexpr std::uint16_t kVkQ = 0x51;

struct HostState {
    Connection Conn;
    HostChoices Choices;
    int WakeRead = -1;
    int WakeWrite = -1;
    Atom WmDelete = 0;
    bool Resized = false;
    std::function<void()> OnResize;
    unsigned long FlushedUpTo = 0;  // the request after the last one flushed
};

HostState& Host() {
    static HostState state;
    return state;
}

int ShiftOf(unsigned long mask) {
    return mask == 0 ? 0 : std::countr_zero(mask);
}

int BitsOf(unsigned long mask) {
    return std::popcount(mask);
}

// Errors arrive late and belong to no call of ours: a window destroyed under us ends the
// program quietly, a segment the server cannot attach turns shared memory off, and nothing
// else is worth stopping for.
int OnXError(::Display*, XErrorEvent* e) {
    Connection& c = Conn();
    if ((e->error_code == BadWindow || e->error_code == BadDrawable) && e->resourceid == c.Win) {
        c.Gone = true;
        Application::Instance().Terminate();
    }
    if (e->request_code == c.ShmMajorOpcode) c.ShmAttachFailed = true;
    return 0;
}

// The server went away: nothing is left to draw on, and Xlib cannot go on. The daemon sees a
// hack that ended; the shared segments were marked for removal when they were attached.
int OnXIOError(::Display*) {
    _exit(Host().Choices.ServerGoneExitCode);
}

void Wake() {
    const int fd = Host().WakeWrite;
    if (fd < 0) return;
    const char byte = 1;
    // A full pipe already wakes the loop.
    while (::write(fd, &byte, 1) < 0 && errno == EINTR) {
    }
}

void DrainWake() {
    std::array<char, 64> buffer{};
    while (::read(Host().WakeRead, buffer.data(), buffer.size()) == static_cast<ssize_t>(buffer.size())) {
    }
}

void TakeGeometry(Connection& c) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(c.Dpy, c.Win, &a) == 0) throw Exception("The window is gone");
    c.WinVisual = a.visual;
    c.Depth = a.depth;
    c.Width = a.width;
    c.Height = a.height;
    if (c.WinVisual->c_class != TrueColor && c.WinVisual->c_class != DirectColor) {
        throw Exception("The window's visual has no true colour");
    }
}

::Window CreateOwnWindow(Connection& c) {
    const int screen = DefaultScreen(c.Dpy);
    XSetWindowAttributes a{};
    a.background_pixel = BlackPixel(c.Dpy, screen);
    a.event_mask = KeyPressMask | StructureNotifyMask | ExposureMask;
    const ::Window w =
        XCreateWindow(c.Dpy, RootWindow(c.Dpy, screen), 0, 0, kOwnWidth, kOwnHeight, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &a);
    XStoreName(c.Dpy, w, "mareto");
    XClassHint hint{};
    std::string name = "mareto";
    std::string cls = "Mareto";
    hint.res_name = name.data();
    hint.res_class = cls.data();
    XSetClassHint(c.Dpy, w, &hint);
    Host().WmDelete = XInternAtom(c.Dpy, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(c.Dpy, w, &Host().WmDelete, 1);
    XMapWindow(c.Dpy, w);
    return w;
}

void OpenWakePipe() {
    HostState& h = Host();
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_NONBLOCK | O_CLOEXEC) != 0) throw Exception("Cannot create the wake-up pipe");
    h.WakeRead = fds[0];
    h.WakeWrite = fds[1];
    SetSynchronizeWakeup(&Wake);
}

void Dispatch(const XEvent& e) {
    Connection& c = Conn();
    Form* form = Application::Instance().MainForm();
    switch (e.type) {
        case ConfigureNotify:
            if (e.xconfigure.window == c.Win &&
                (e.xconfigure.width != c.Width || e.xconfigure.height != c.Height)) {
                c.Width = e.xconfigure.width;
                c.Height = e.xconfigure.height;
                Host().Resized = true;
            } else if (e.xconfigure.window == c.Win && c.WatchMonitors) {
                // The server's word for a monitor set or deleted by a client.
                Host().Resized = true;
            }
            break;
        case DestroyNotify:
            if (e.xdestroywindow.window == c.Win) {
                c.Gone = true;
                Application::Instance().Terminate();
            }
            break;
        case Expose:
            if (e.xexpose.window == c.Win) {
                Exposed(e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height, e.xexpose.count == 0);
            }
            break;
        case KeyPress:
            if (form != nullptr && c.OwnWindow) {
                XKeyEvent key = e.xkey;
                const KeySym sym = XLookupKeysym(&key, 0);
                if (sym == XK_Escape) form->PerformKeyDown(kVkEscape, 0);
                if (sym == XK_q || sym == XK_Q) form->PerformKeyDown(kVkQ, 0);
            }
            break;
        case ClientMessage:
            if (form != nullptr && c.OwnWindow && static_cast<Atom>(e.xclient.data.l[0]) == Host().WmDelete) {
                form->Close();
            }
            break;
        default:
            if (c.WatchMonitors && e.type == c.RandrEventBase + RRScreenChangeNotify) {
                XEvent copy = e;
                XRRUpdateConfiguration(&copy);
                Host().Resized = true;
            }
            break;
    }
}

// Dispatches the events Xlib holds; with QueuedAfterReading it first reads what the socket
// has (a read that finds the server gone ends the process in the I/O error handler).
bool DispatchQueued(int mode) {
    Connection& c = Conn();
    bool any = false;
    while (XEventsQueued(c.Dpy, mode) > 0) {
        XEvent e{};
        XNextEvent(c.Dpy, &e);
        Dispatch(e);
        any = true;
        mode = QueuedAlready;
    }
    return any;
}

// Sends what Xlib holds; a flush with nothing to send would still cost a read. Puts from
// shared segments are waited for here, in the same write: the server then handles a step in
// one wake rather than two (the puts, and a round trip before the segments are written again).
void Flush(HostState& h) {
    Connection& c = h.Conn;
    if (NextRequest(c.Dpy) == h.FlushedUpTo) return;
    if (LastKnownRequestProcessed(c.Dpy) < c.LastShmPut) {
        XSync(c.Dpy, False);
    } else {
        XFlush(c.Dpy);
    }
    h.FlushedUpTo = NextRequest(c.Dpy);
}

}  // namespace

HostChoices& Choices() {
    return Host().Choices;
}

Connection& Conn() {
    return Host().Conn;
}

unsigned long MapPixel(Pixel p) {
    const Visual* v = Conn().WinVisual;
    auto channel = [](unsigned value, unsigned long mask) {
        const int bits = BitsOf(mask);
        const unsigned long scaled = bits >= 8 ? value << (bits - 8) : value >> (8 - bits);
        return (scaled << ShiftOf(mask)) & mask;
    };
    return channel((p >> 16) & 0xFF, v->red_mask) | channel((p >> 8) & 0xFF, v->green_mask) |
           channel(p & 0xFF, v->blue_mask);
}

bool SameFormat(const XImage& image) {
    const Visual* v = Conn().WinVisual;
    const int hostOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    return image.bits_per_pixel == 32 && image.byte_order == hostOrder && v->red_mask == 0xFF0000 &&
           v->green_mask == 0x00FF00 && v->blue_mask == 0x0000FF;
}

void Connect(const Target& target) {
    if (Connected()) throw Exception("Already connected");
    HostState& h = Host();
    Connection& c = h.Conn;
    const unsigned generation = c.Generation + 1;
    c = Connection{};
    c.Generation = generation;
    XSetErrorHandler(&OnXError);
    XSetIOErrorHandler(&OnXIOError);
    c.Dpy = XOpenDisplay(target.Display.empty() ? nullptr : target.Display.c_str());
    if (c.Dpy == nullptr)
        throw Exception("Cannot open the display " + std::string(XDisplayName(target.Display.c_str())));
    try {
        switch (target.Kind) {
            case Source::Root:
                c.Win = RootWindow(c.Dpy, DefaultScreen(c.Dpy));
                break;
            case Source::Given:
                c.Win = target.Id;
                break;
            case Source::Own:
                c.Win = CreateOwnWindow(c);
                c.OwnWindow = true;
                break;
        }
        // A bad id shows as an error (Gone) and failed attributes, after this round trip.
        XWindowAttributes probe{};
        const Status ok = XGetWindowAttributes(c.Dpy, c.Win, &probe);
        XSync(c.Dpy, False);
        if (ok == 0 || c.Gone)
            throw Exception("No window 0x" + [&] {
                char buf[16];
                std::snprintf(buf, sizeof buf, "%lx", c.Win);
                return std::string(buf);
            }());
        TakeGeometry(c);
        if (!c.OwnWindow) {
            // Other clients may select these on the same window; the daemon keeps the input.
            XSelectInput(c.Dpy, c.Win, StructureNotifyMask | ExposureMask);
        }
        int randrError = 0, randrMajor = 0, randrMinor = 0;
        if (c.Win == RootWindow(c.Dpy, DefaultScreen(c.Dpy)) &&
            XRRQueryExtension(c.Dpy, &c.RandrEventBase, &randrError) &&
            XRRQueryVersion(c.Dpy, &randrMajor, &randrMinor) != 0 &&
            (randrMajor > 1 || (randrMajor == 1 && randrMinor >= 5))) {
            c.WatchMonitors = true;
            XRRSelectInput(c.Dpy, c.Win, RRScreenChangeNotifyMask);
        } else if (c.Win == RootWindow(c.Dpy, DefaultScreen(c.Dpy))) {
            int xineramaEvent = 0, xineramaError = 0;
            c.XineramaHeads =
                XineramaQueryExtension(c.Dpy, &xineramaEvent, &xineramaError) && XineramaIsActive(c.Dpy);
        }
        int major = 0, event = 0, error = 0;
        if (h.Choices.AllowShm && IsLocalDisplayName(DisplayString(c.Dpy)) &&
            XQueryExtension(c.Dpy, "MIT-SHM", &major, &event, &error) && XShmQueryExtension(c.Dpy)) {
            c.ShmMajorOpcode = major;
            c.Shm = SegmentsReachServer();
        }
        OpenWakePipe();
    } catch (...) {
        CloseDisplay();
        throw;
    }
}

void CloseDisplay() {
    HostState& h = Host();
    SetSynchronizeWakeup(nullptr);
    if (h.WakeRead >= 0) ::close(h.WakeRead);
    if (h.WakeWrite >= 0) ::close(h.WakeWrite);
    h.WakeRead = h.WakeWrite = -1;
    Connection& c = h.Conn;
    if (c.Dpy != nullptr) XCloseDisplay(c.Dpy);
    const unsigned generation = c.Generation;
    c = Connection{};
    c.Generation = generation;
    h.Resized = false;
    h.FlushedUpTo = 0;
}

bool Connected() {
    return Conn().Dpy != nullptr;
}

void Pump(int timeoutMs) {
    HostState& h = Host();
    Connection& c = h.Conn;
    if (c.Dpy == nullptr) throw Exception("Not connected");
    // Each round costs as few system calls as it can: the worker hands over a draw per train
    // every step, and the hack should cost no more than the daemon's own hacks.
    bool busy = CheckSynchronize();
    busy = DispatchQueued(QueuedAlready) || busy;
    if (!busy && !Application::Instance().Terminated() && !h.Resized) {
        Flush(h);
        // The round trip may have queued events the socket no longer shows.
        if (QLength(c.Dpy) > 0) timeoutMs = 0;
        std::array<pollfd, 2> fds{pollfd{ConnectionNumber(c.Dpy), POLLIN, 0}, pollfd{h.WakeRead, POLLIN, 0}};
        ::poll(fds.data(), fds.size(), timeoutMs);
        if ((fds[1].revents & POLLIN) != 0) DrainWake();
        CheckSynchronize();
        DispatchQueued((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 ? QueuedAfterReading
                                                                            : QueuedAlready);
    }
    if (h.Resized && h.OnResize) {
        h.Resized = false;
        h.OnResize();
    }
}

void SetResizeHandler(std::function<void()> handler) {
    Host().OnResize = std::move(handler);
}

bool UsesSharedMemory() {
    const Connection& c = Conn();
    return c.Shm && !c.ShmAttachFailed;
}

Area WindowArea() {
    const Connection& c = Conn();
    return Area{0, 0, c.Width, c.Height};
}

std::vector<Area> Monitors() {
    Connection& c = Conn();
    std::vector<Area> found;
    const auto add = [&](std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
        const Rect r = Intersect(Rect{x, y, checked::Add(x, width), checked::Add(y, height)},
                                 Rect{0, 0, c.Width, c.Height});
        const Area a{r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top};
        if (!r.Empty() && std::find(found.begin(), found.end(), a) == found.end()) found.push_back(a);
    };
    int count = 0;
    if (c.Dpy != nullptr && c.WatchMonitors) {
        XRRMonitorInfo* monitors = XRRGetMonitors(c.Dpy, c.Win, True, &count);
        for (int i = 0; i < count; ++i)
            add(monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height);
        if (monitors != nullptr) XRRFreeMonitors(monitors);
    } else if (c.Dpy != nullptr && c.XineramaHeads) {
        XineramaScreenInfo* heads = XineramaQueryScreens(c.Dpy, &count);
        for (int i = 0; i < count; ++i) add(heads[i].x_org, heads[i].y_org, heads[i].width, heads[i].height);
        if (heads != nullptr) XFree(heads);
    }
    return found;
}

void SetCurrentArea(std::optional<Area> area) {
    Connection& c = Conn();
    c.WholeWindow = !area.has_value();
    const Area a = area.value_or(Area{});
    c.AreaLeft = a.Left;
    c.AreaTop = a.Top;
    c.AreaWidth = a.Width;
    c.AreaHeight = a.Height;
}

void ClearWindow() {
    const Connection& c = Conn();
    if (c.Dpy == nullptr || c.Gone) return;
    GC gc = XCreateGC(c.Dpy, c.Win, 0, nullptr);
    XSetForeground(c.Dpy, gc, MapPixel(kBlack));
    XFillRectangle(c.Dpy, c.Win, gc, 0, 0, static_cast<unsigned>(c.Width), static_cast<unsigned>(c.Height));
    XFreeGC(c.Dpy, gc);
}

bool IsLocalDisplayName(const std::string& name) {
    if (name.starts_with('/')) return true;
    const std::size_t colon = name.rfind(':');
    if (colon == std::string::npos || colon + 1 == name.size()) return false;
    std::string_view host(name.data(), colon);
    std::string_view protocol;
    if (const std::size_t slash = host.find('/'); slash != std::string_view::npos) {
        protocol = host.substr(0, slash);
        host.remove_prefix(slash + 1);
    }
    return (host.empty() || host == "unix") &&
           (protocol.empty() || protocol == "unix" || protocol == "local");
}

std::uint32_t WindowId() {
    return static_cast<std::uint32_t>(Conn().Win);
}

bool WindowGone() {
    return Conn().Gone;
}

void WakeLoop() {
    Wake();
}

}  // namespace plat::x11
