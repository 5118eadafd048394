#pragma once
// Shared by the layer's *_x11.cpp files only: the display, the window and its format.
// Include it after every other header of ours: Xlib's macros (None, Bool, Status, ...) would
// break the names of the layer's own headers.
#ifndef MARETO_X11
#error "X11 build only"
#endif
#include <cstdint>

#include "platform/Bitmap.h"

// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/Xinerama.h>
#include <sys/ipc.h>
#include <sys/shm.h>
// clang-format on

namespace plat::x11 {

struct Connection {
    ::Display* Dpy = nullptr;
    ::Window Win = 0;
    bool OwnWindow = false;
    Visual* WinVisual = nullptr;
    int Depth = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    bool Gone = false;  // the window was destroyed under us
    bool Shm = false;   // shared-memory puts are in use
    int ShmMajorOpcode = -1;
    bool ShmAttachFailed = false;
    // The request of the latest put from a shared segment: the loop waits for it before it
    // sleeps, so the server reads a step's segments in one wake and they are free next step.
    unsigned long LastShmPut = 0;
    // Bumped by every connect, so that forms made for an earlier display leave it alone.
    unsigned Generation = 0;
    // The root window with RandR 1.5: its monitors are watched, and each gets its own saver.
    bool WatchMonitors = false;
    int RandrEventBase = 0;
    // The root window of a server with Xinerama and no RandR (Xorg's screens joined into one):
    // its heads are the monitors, fixed for the server's life.
    bool XineramaHeads = false;
    // SetCurrentArea's.
    bool WholeWindow = true;
    std::int32_t AreaLeft = 0;
    std::int32_t AreaTop = 0;
    std::int32_t AreaWidth = 0;
    std::int32_t AreaHeight = 0;
};

[[nodiscard]] Connection& Conn();

// What tests may change before they connect (X11HostTesting.h); the program keeps these.
struct HostChoices {
    bool AllowShm = true;
    int ServerGoneExitCode = 0;  // a hack whose display is gone has nothing left to do
};
[[nodiscard]] HostChoices& Choices();
// Closes the display (and a window of our own with it) and the loop's wake pipe.
void CloseDisplay();

// The visual's pixel value for one of our 0x00RRGGBB pixels.
[[nodiscard]] unsigned long MapPixel(Pixel p);
// Wakes the event loop from any thread.
void WakeLoop();
// Whether our pixels can be copied into an image of this format as they are.
[[nodiscard]] bool SameFormat(const XImage& image);
// Whether the server reads what we write into a segment: a random row put from one into a
// pixmap and read back over the wire. Attaching proves nothing: a server on another machine,
// or in another IPC namespace, may hold a segment of the same id and put that instead.
[[nodiscard]] bool SegmentsReachServer();
// An exposed rectangle of the window, for the forms drawing where it lies; last: the final
// one of a series, when they repaint.
void Exposed(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, bool last);

}  // namespace plat::x11
