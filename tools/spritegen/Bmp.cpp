/*
 * Builds an 8-bit .bmp in memory from a Canvas and its palette. The arguments are checked first,
 * then headers, colour table and pixels are appended in file order, with sizes and offsets worked
 * out beforehand. A bad argument or pixel throws, so no partial picture is returned.
 */
#include "Bmp.h"

#include <stdexcept>

#include "common/LittleEndian.h"

namespace art {

std::vector<std::uint8_t> EncodeBmp(const Canvas& picture, const std::vector<Rgb>& palette, int coloursUsed) {
    if (coloursUsed != 32 && coloursUsed != 0 && coloursUsed != 256)
        throw std::invalid_argument("colours used must be 32, 0 or 256");
    const std::size_t entries = coloursUsed == 32 ? 32 : 256;
    if (palette.size() > entries) throw std::invalid_argument("palette larger than the colour table");
    const auto width = static_cast<std::uint32_t>(picture.Width());
    const auto height = static_cast<std::uint32_t>(picture.Height());
    // Rows are padded to a multiple of four bytes: a width of 1323 gives 1326 / 4 * 4 = 1324, so
    // one zero follows each row.
    const std::uint32_t stride = (width + 3) / 4 * 4;
    const std::uint32_t imageSize = stride * height;
    const auto bitsOffset = static_cast<std::uint32_t>(14 + 40 + 4 * entries);

    std::vector<std::uint8_t> out;
    out.reserve(bitsOffset + imageSize);
    out.push_back('B');
    out.push_back('M');
    Put32(out, bitsOffset + imageSize);
    Put32(out, 0);
    Put32(out, bitsOffset);

    Put32(out, 40);
    Put32(out, width);
    Put32(out, height);
    Put16(out, 1);
    Put16(out, 8);
    Put32(out, 0);
    Put32(out, imageSize);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, static_cast<std::uint32_t>(coloursUsed));
    Put32(out, 0);

    for (std::size_t i = 0; i < entries; ++i) {
        const Rgb c = i < palette.size() ? palette[i] : Rgb{};
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
    // The height in the header is positive, which in a DIB means the bottom row comes first.
    for (int y = picture.Height() - 1; y >= 0; --y) {
        for (int x = 0; x < picture.Width(); ++x) {
            const std::uint8_t c = picture.At(x, y);
            // An index past the palette but within the table passes and shows black.
            if (c >= entries) throw std::logic_error("pixel index outside the colour table");
            out.push_back(c);
        }
        for (std::uint32_t pad = width; pad < stride; ++pad) out.push_back(0);
    }
    return out;
}

}  // namespace art
