#pragma once
// What the desktop tests look at beyond the host driver: the monitors Wine shows, pictures of
// parts of the screen, the lanes that trains occupy in them, and the foreground.
#include <cstdint>
#include <string>
#include <vector>

#include "HostDriver.h"

namespace e2e {

// The test itself sees physical pixels, as the saver does.
void BecomeDpiAware();

// Monitor rectangles in virtual-screen coordinates, the primary first.
std::vector<RECT> Monitors();

// The rows of a picture that hold any non-black pixel, grouped into runs of consecutive lit
// rows, in screen coordinates.
std::vector<Band> LitBands(const Screenshot& s);
// Waits until `w` is the foreground window, so that keyboard input reaches it.
bool WaitForeground(HWND w, std::chrono::milliseconds deadline);

std::string Narrow(const std::wstring& text);

}  // namespace e2e
