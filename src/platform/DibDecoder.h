#pragma once
// Decodes the data of an RT_BITMAP resource: a device-independent bitmap without file header.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/Bitmap.h"

namespace plat {

// The header fields and colour table as stored, for checks of the resource format.
struct DibInfo {
    std::uint32_t HeaderSize = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::uint16_t Planes = 0;
    std::uint16_t BitCount = 0;
    std::uint32_t Compression = 0;
    std::uint32_t SizeImage = 0;
    std::int32_t XPelsPerMeter = 0;
    std::int32_t YPelsPerMeter = 0;
    std::uint32_t ClrUsed = 0;
    std::uint32_t ClrImportant = 0;
    std::vector<Pixel> Palette;         // as 0x00RRGGBB
    std::vector<std::uint8_t> Indices;  // Width x |Height|, top-down, one index per pixel
};

// Parses the header, colour table and pixel rows; raises plat::Exception for data that is
// not an uncompressed 1-, 4- or 8-bit DIB with a 40-, 108- or 124-byte header, or that is
// shorter than it claims. Trailing bytes are ignored.
[[nodiscard]] DibInfo ParseDib(std::span<const std::byte> data);

// ParseDib, then the pixels turned into a 32-bit bitmap; an index past the colour table
// shows as black.
[[nodiscard]] Bitmap DecodeDib(std::span<const std::byte> data);
// The same into `into`, in the memory it already has when that is enough. Data that does not
// parse leaves it as it was.
void DecodeDib(std::span<const std::byte> data, Bitmap& into);

}  // namespace plat
