#pragma once
#include "platform/WindowApi.h"

#include <cstdint>

// Flag 1 puts the window in the topmost band, 0 takes it out; any other value does nothing.
void SetTopMost(plat::WindowHandle Window, std::uint8_t Flag);
