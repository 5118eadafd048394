#pragma once
// Writes an 8-bit indexed picture as a Windows .bmp file (file header + DIB).
#include <cstdint>
#include <vector>

#include "Canvas.h"

namespace art {

// coloursUsed is stored as given (32, 0 or 256); the colour table holds 32 entries when it
// is 32 and 256 otherwise, padded with black.
std::vector<std::uint8_t> EncodeBmp(const Canvas& picture, const std::vector<Rgb>& palette, int coloursUsed);

}  // namespace art
