/*
 * Turns an uncompressed, palette-based DIB held in memory into palette indices and then into
 * 32-bit pixels. ParseDib validates the header, then reads the colour table and unpacks the rows
 * into one byte per pixel, top row first; DecodeDib looks those indices up in the palette. The
 * byte readers do no bounds checks of their own, so the size checks in ParseDib have to come
 * before the reads that rely on them. Sizes are computed in 64 bits with checked arithmetic, and
 * failures of the format checks leave as exceptions.
 */
#include "platform/DibDecoder.h"

#include <limits>
#include <string>

#include "base/Checked.h"
#include "base/Errors.h"

namespace plat {

namespace {

constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kV4HeaderSize = 108;
constexpr std::uint32_t kV5HeaderSize = 124;
constexpr std::uint32_t kBiRgb = 0;

[[noreturn]] void Reject(const char* why) {
    throw Exception(std::string("Bitmap data: ") + why);
}

// Little-endian reads at an offset already known to lie inside data.
std::uint32_t U32(std::span<const std::byte> data, std::size_t at) {
    // Widening to 32 bits before shifting keeps a top byte of 0x80 or more out of a signed int's
    // sign bit. Bytes 28 00 00 00 read as 40.
    return std::to_integer<std::uint32_t>(data[at]) | (std::to_integer<std::uint32_t>(data[at + 1]) << 8) |
           (std::to_integer<std::uint32_t>(data[at + 2]) << 16) |
           (std::to_integer<std::uint32_t>(data[at + 3]) << 24);
}

std::uint16_t U16(std::span<const std::byte> data, std::size_t at) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(data[at]) |
                                      (std::to_integer<unsigned>(data[at + 1]) << 8));
}

std::int32_t I32(std::span<const std::byte> data, std::size_t at) {
    // The bit pattern is kept, so FF FF FF FF reads as -1; a top-down bitmap stores its height as
    // such a negative number.
    return static_cast<std::int32_t>(U32(data, at));
}

}  // namespace

DibInfo ParseDib(std::span<const std::byte> data) {
    using namespace checked;
    const auto size = static_cast<std::uint64_t>(data.size());
    if (size < 4) Reject("too short for a header");
    DibInfo info;
    info.HeaderSize = U32(data, 0);
    // The later header versions only append fields that matter for compressions and colour
    // spaces we do not accept, so their first 40 bytes read the same.
    if (info.HeaderSize != kInfoHeaderSize && info.HeaderSize != kV4HeaderSize &&
        info.HeaderSize != kV5HeaderSize) {
        Reject("unsupported header");
    }
    // The accepted sizes are all at least 40, so past this check the fixed reads below, which end
    // at byte 39, stay inside the data.
    if (size < info.HeaderSize) Reject("header is truncated");
    info.Width = I32(data, 4);
    info.Height = I32(data, 8);
    info.Planes = U16(data, 12);
    info.BitCount = U16(data, 14);
    info.Compression = U32(data, 16);
    info.SizeImage = U32(data, 20);
    info.XPelsPerMeter = I32(data, 24);
    info.YPelsPerMeter = I32(data, 28);
    info.ClrUsed = U32(data, 32);
    info.ClrImportant = U32(data, 36);

    if (info.Width <= 0) Reject("width is not positive");
    // The minimum value has no positive 32-bit counterpart, so its row count would not fit the
    // bitmap's signed height.
    if (info.Height == 0 || info.Height == std::numeric_limits<std::int32_t>::min()) Reject("bad height");
    if (info.Planes != 1) Reject("planes is not 1");
    if (info.BitCount != 1 && info.BitCount != 4 && info.BitCount != 8) Reject("unsupported bit count");
    if (info.Compression != kBiRgb) Reject("compressed");

    const std::uint32_t maxColours = 1u << info.BitCount;
    if (info.ClrUsed > maxColours) Reject("more colours than the bit count allows");
    // Zero stands for a full table: 256 entries at 8 bits, 16 at 4 bits.
    const std::uint32_t colours = info.ClrUsed == 0 ? maxColours : info.ClrUsed;

    // The table follows the header directly, four bytes an entry: a 40-byte header with 256
    // colours ends at 1064.
    const std::uint64_t paletteEnd = Add<std::uint64_t>(info.HeaderSize, Mul<std::uint64_t>(colours, 4));
    if (size < paletteEnd) Reject("colour table is truncated");
    info.Palette.reserve(colours);
    for (std::uint32_t c = 0; c < colours; ++c) {
        const std::size_t at = info.HeaderSize + std::size_t{c} * 4;
        // Entries are stored blue, green, red; the fourth byte is ignored.
        info.Palette.push_back(Rgb(std::to_integer<std::uint8_t>(data[at + 2]),
                                   std::to_integer<std::uint8_t>(data[at + 1]),
                                   std::to_integer<std::uint8_t>(data[at])));
    }

    const auto width = static_cast<std::uint64_t>(info.Width);
    const std::uint64_t rows = info.Height > 0 ? static_cast<std::uint64_t>(info.Height)
                                               : static_cast<std::uint64_t>(-std::int64_t{info.Height});
    // Rows are padded to whole 32-bit words.
    const std::uint64_t stride =
        Mul<std::uint64_t>(Add<std::uint64_t>(Mul<std::uint64_t>(width, info.BitCount), 31) / 32, 4);
    // Ten pixels at 4 bits take 40 bits, which round up to two words, a stride of 8 bytes; three
    // such rows need 24.
    const std::uint64_t pixelBytes = Mul(stride, rows);
    // The subtraction cannot wrap, because the size was checked against paletteEnd above.
    if (size - paletteEnd < pixelBytes) Reject("pixel rows are truncated");

    // Fits: every pixel is backed by at least one bit of data that is really there.
    info.Indices.resize(Narrow<std::size_t>(Mul(width, rows)));
    const unsigned bits = info.BitCount;
    const unsigned mask = (1u << bits) - 1u;
    for (std::uint64_t y = 0; y < rows; ++y) {
        // A positive height means the bottom row is stored first: of three rows, output row 0
        // comes from stored row 2.
        const std::uint64_t stored = info.Height > 0 ? rows - 1 - y : y;
        const std::byte* row = data.data() + paletteEnd + stored * stride;
        std::uint8_t* out = info.Indices.data() + y * width;
        if (bits == 8) {
            for (std::uint64_t x = 0; x < width; ++x) out[x] = std::to_integer<std::uint8_t>(row[x]);
        } else {
            for (std::uint64_t x = 0; x < width; ++x) {
                // At 4 bits, pixel 3 starts at bit 12: byte 1, shift 0, the low half. One and four
                // both divide eight, so a pixel never straddles two bytes.
                const std::uint64_t bit = x * bits;
                const unsigned byte = std::to_integer<unsigned>(row[bit / 8]);
                // The leftmost pixel sits in the byte's high bits.
                const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
                out[x] = static_cast<std::uint8_t>((byte >> shift) & mask);
            }
        }
    }
    return info;
}

Bitmap DecodeDib(std::span<const std::byte> data) {
    Bitmap bitmap;
    DecodeDib(data, bitmap);
    return bitmap;
}

void DecodeDib(std::span<const std::byte> data, Bitmap& into) {
    // Parsing into a separate object before Reset is what keeps the target intact when the data is
    // refused.
    const DibInfo info = ParseDib(data);
    // Dividing the index count by the width gives the row count without the height's sign;
    // ParseDib guarantees a width above zero.
    into.Reset(info.Width, checked::Narrow<std::int32_t>(info.Indices.size() / static_cast<std::size_t>(info.Width)));
    const std::span<Pixel> pixels = into.Pixels();
    const std::size_t colours = info.Palette.size();
    // An index past a short colour table shows as black rather than refusing the picture.
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint8_t index = info.Indices[i];
        pixels[i] = index < colours ? info.Palette[index] : kBlack;
    }
}

}  // namespace plat
