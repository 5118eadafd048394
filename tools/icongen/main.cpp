// icongen OUT.ico: the application icon, a train seen from the front, drawn pixel by pixel at
// 48, 32, 24, 20 and 16 pixels (each size by hand: a scaled-down train turns to mush at 16),
// and for high-DPI screens as that art with every pixel a block, crisp like the trains the
// saver draws there: 96, 64 and 40 pixels doubled from 48, 32 and 20, and the 256-pixel
// image (a PNG, as Windows stores that size) from 32 at 8 × 8.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/LittleEndian.h"

namespace {

// Turns character drawings into the bytes of one .ico file. The drawings are enlarged where
// needed, then each is encoded on its own, as a DIB or, at 256 pixels, as a PNG with its own small
// deflate compressor and checksums. Both encoders look characters up in one palette and refuse art
// that is not square. Main encodes all images first, because the directory at the head of the file
// needs their sizes to give offsets, then writes directory and images in the same order. Errors
// travel as exceptions to main, which reports them.
struct Rgba {
    std::uint8_t r, g, b, a;
};

// The key is the character used in the drawings. Callers use at(), so a character missing here
// throws instead of drawing a wrong colour. Only '.' has alpha 0, and that is what sets a bit in
// the AND mask of a DIB.
const std::map<char, Rgba>& Colours() {
    static const std::map<char, Rgba> colours{
        {'.', {0, 0, 0, 0}},         {'K', {34, 34, 40, 255}},    {'W', {241, 236, 221, 255}},
        {'w', {204, 194, 170, 255}}, {'R', {186, 24, 46, 255}},   {'r', {124, 14, 30, 255}},
        {'G', {36, 50, 70, 255}},    {'g', {150, 190, 215, 255}}, {'Y', {255, 246, 200, 255}},
        {'T', {232, 42, 40, 255}},   {'B', {30, 30, 36, 255}},    {'O', {255, 166, 48, 255}},
        {'S', {172, 174, 182, 255}}, {'s', {86, 88, 96, 255}},
    };
    return colours;
}

using Art = std::vector<std::string>;

// Rows run from top to bottom, one character per pixel. There must be as many rows as characters
// in a row, which the encoders check, and the row count is the size written to the file.
const Art kIcon16{
    "................",  //
    "....KKKKKKKK....",  //
    "...KWWWWWWWWK...",  //
    "..KWWWWWWWWWWK..",  //
    "..KWGGGGGGGGWK..",  //
    "..KWGgGGGGGGWK..",  //
    "..KWGGGGGGGGWK..",  //
    "..KWGGGGGGGGWK..",  //
    "..KWWWWWWWWWWK..",  //
    "..KRRRRRRRRRRK..",  //
    "..KWYYWWWWYYWK..",  //
    "..KwwwwwwwwwwK..",  //
    "..KKssssssssKK..",  //
    "...KsK....KsK...",  //
    ".SSSSSSSSSSSSSS.",  //
    "................",  //
};

// Used at its own size and doubled for 40 pixels, so a change here shows in both images.
const Art kIcon20{
    "....SSSSSSSSSSSS....",  //
    "......SS....SS......",  //
    "......SSSSSSSS......",  //
    "...KKKKKKKKKKKKKK...",  //
    "..KWWWWWWWWWWWWWWK..",  //
    "..KWWWWBOOOOBWWWWK..",  //
    "..KWGGGGGWWGGGGGWK..",  //
    "..KWGgGGGWWGgGGGWK..",  //
    "..KWGGGGGWWGGGGGWK..",  //
    "..KWWWWWWWWWWWWWWK..",  //
    "..KRRRRRRRRRRRRRRK..",  //
    "..KrrrrrrrrrrrrrrK..",  //
    "..KWYYWWWWWWWWYYWK..",  //
    "..KWYYWTWWWWTWYYWK..",  //
    "..KwwwwwwwwwwwwwwK..",  //
    "..KKKKKKKKKKKKKKKK..",  //
    "...KssssssssssssK...",  //
    ".....KsK....KsK.....",  //
    "SSSSSSSSSSSSSSSSSSSS",  //
    "ssssssssssssssssssss",  //
};

// Used at its own size only.
const Art kIcon24{
    "........................",  //
    "......SSSSSSSSSSSS......",  //
    "........SS....SS........",  //
    "........SSSSSSSS........",  //
    "....KKKKKKKKKKKKKKKK....",  //
    "...KWWWWWWWWWWWWWWWWK...",  //
    "...KWWWWWBOOOOBWWWWWK...",  //
    "...KWGGGGGGWWGGGGGGWK...",  //
    "...KWGgGGGGWWGgGGGGWK...",  //
    "...KWGGGGGGWWGGGGGGWK...",  //
    "...KWGGGGGGWWGGGGGGWK...",  //
    "...KWWWWWWWWWWWWWWWWK...",  //
    "...KRRRRRRRRRRRRRRRRK...",  //
    "...KrrrrrrrrrrrrrrrrK...",  //
    "...KWYYWWWWWWWWWWYYWK...",  //
    "...KWYYWTWWWWWWTWYYWK...",  //
    "...KwwwwwwwwwwwwwwwwK...",  //
    "...KKKKKKKKKKKKKKKKKK...",  //
    "....KssssssssssssssK....",  //
    ".....KKKKKKSSKKKKKK.....",  //
    ".......KsK....KsK.......",  //
    ".......KsK....KsK.......",  //
    "SSSSSSSSSSSSSSSSSSSSSSSS",  //
    "ssssssssssssssssssssssss",  //
};

// The source of three images: 32 pixels, 64 at 2 × 2 and 256 at 8 × 8.
const Art kIcon32{
    "................................",  //
    "..........SSSSSSSSSSSS..........",  //
    "...........SS......SS...........",  //
    ".........SS..........SS.........",  //
    "...........SSSSSSSSSS...........",  //
    ".......KKKKKKKKKKKKKKKKKK.......",  //
    "......KWWWWWWWWWWWWWWWWWWK......",  //
    ".....KWWWWWWBBBBBBBBWWWWWWK.....",  //
    ".....KWWWWWWBOOOOOOBWWWWWWK.....",  //
    ".....KWWWWWWBBBBBBBBWWWWWWK.....",  //
    ".....KWGGGGGGGGWWGGGGGGGGWK.....",  //
    ".....KWGgGGGGGGWWGgGGGGGGWK.....",  //
    ".....KWGGGGGGGGWWGGGGGGGGWK.....",  //
    ".....KWGGGGGGGGWWGGGGGGGGWK.....",  //
    ".....KWGGGGGGGGWWGGGGGGGGWK.....",  //
    ".....KWGGGGGGGGWWGGGGGGGGWK.....",  //
    ".....KWWWWWWWWWWWWWWWWWWWWK.....",  //
    ".....KwwwwwwwwwwwwwwwwwwwwK.....",  //
    ".....KRRRRRRRRRRRRRRRRRRRRK.....",  //
    ".....KrrrrrrrrrrrrrrrrrrrrK.....",  //
    ".....KWWWWWWWWWWWWWWWWWWWWK.....",  //
    ".....KWYYYWWWWWWWWWWWWYYYWK.....",  //
    ".....KWYYYWTTWWWWWWTTWYYYWK.....",  //
    ".....KwwwwwwwwwwwwwwwwwwwwK.....",  //
    ".....KKKKKKKKKKKKKKKKKKKKKK.....",  //
    "......KssssssssssssssssssK......",  //
    ".......KssssssKSSKssssssK.......",  //
    "........KKKKKKKSSKKKKKKK........",  //
    "..........KsK......KsK..........",  //
    "..........KsK......KsK..........",  //
    "SSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSS",  //
    "ssssssssssssssssssssssssssssssss",  //
};

// Used at its own size and doubled for 96 pixels.
const Art kIcon48{
    "................................................",  //
    "................................................",  //
    "..............SSSSSSSSSSSSSSSSSSSS..............",  //
    "................SS............SS................",  //
    "..............SS................SS..............",  //
    "............SS....................SS............",  //
    "..............SS................SS..............",  //
    "................SSSSSSSSSSSSSSSS................",  //
    "...........KKKKKKKKKKKKKKKKKKKKKKKKKK...........",  //
    ".........KKWWWWWWWWWWWWWWWWWWWWWWWWWWKK.........",  //
    "........KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWK........",  //
    ".......KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWK.......",  //
    ".......KWWWWWWWWWWBBBBBBBBBBBBWWWWWWWWWWK.......",  //
    ".......KWWWWWWWWWWBOOOOOOOOOOBWWWWWWWWWWK.......",  //
    ".......KWWWWWWWWWWBBBBBBBBBBBBWWWWWWWWWWK.......",  //
    ".......KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWK.......",  //
    ".......KWWGGGGGGGGGGGGWWWWGGGGGGGGGGGGWWK.......",  //
    ".......KWWGgggGGGGGGGGWWWWGgggGGGGGGGGWWK.......",  //
    ".......KWWGgGGGGGGGGGGWWWWGgGGGGGGGGGGWWK.......",  //
    ".......KWWGGGGGGGGGGGGWWWWGGGGGGGGGGGGWWK.......",  //
    ".......KWWGGGGGGGGGGGGWWWWGGGGGGGGGGGGWWK.......",  //
    ".......KWWGGGGGGGGGGGGWWWWGGGGGGGGGGGGWWK.......",  //
    ".......KWWGGGGGGGGGGGGWWWWGGGGGGGGGGGGWWK.......",  //
    ".......KWWGGGGGGGGGGGGWWWWGGGGGGGGGGGGWWK.......",  //
    ".......KWWGGGGGGGGGGGGWWWWGGGGGGGGGGGGWWK.......",  //
    ".......KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWK.......",  //
    ".......KwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwK.......",  //
    ".......KRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRK.......",  //
    ".......KRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRK.......",  //
    ".......KrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrK.......",  //
    ".......KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWK.......",  //
    ".......KWWYYYYWWWWWWWWWWWWWWWWWWWWYYYYWWK.......",  //
    ".......KWWYYYYWWTTTWWWWWWWWWWTTTWWYYYYWWK.......",  //
    ".......KWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWK.......",  //
    ".......KwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwK.......",  //
    ".......KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK.......",  //
    "........KssssssssssssssssssssssssssssssK........",  //
    ".........KssssssssssssSSSSssssssssssssK.........",  //
    "..........KKKKKKKKKKKKSSSSKKKKKKKKKKKK..........",  //
    "............KssK................KssK............",  //
    "............KssK................KssK............",  //
    "...........KssssK..............KssssK...........",  //
    "...........KssssK..............KssssK...........",  //
    "............KssK................KssK............",  //
    "SSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSS",  //
    "ssssssssssssssssssssssssssssssssssssssssssssssss",  //
    "................................................",  //
    "................................................",  //
};

// The art with every pixel a k × k block.
Art Scaled(const Art& art, std::size_t k) {
    Art out;
    for (const std::string& row : art) {
        std::string wide;
        // Widens the row first, then repeats it: with k = 8 a 32-character row becomes 256
        // characters and goes in 8 times, so 32 rows become 256 and the art stays square.
        for (char ch : row) wide.append(k, ch);
        out.insert(out.end(), k, wide);
    }
    return out;
}

using art::Put16;
using art::Put32;

// The encoders take width and height from the row count alone. A row one character short would
// shift the pixels after it and make the data disagree with the header, so a slip in a drawing
// ends the run here.
void CheckSquare(const Art& art) {
    for (const std::string& row : art)
        if (row.size() != art.size())
            throw std::logic_error("icon art of size " + std::to_string(art.size()) + " is not square");
}

// PNG fields and the zlib checksum are stored most significant byte first, unlike the DIB and icon
// fields, which go through Put16 and Put32.
void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The CRC-32 that PNG uses, bit by bit without a table. The register starts as all ones and is
// inverted at the end; leaving out either step gives a checksum that readers reject.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied only when a one is shifted out.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Bits into a deflate stream: least significant first, Huffman codes most significant first.
class BitWriter {
public:
    // For block header fields and extra bits. Bits(1, 2) writes 1, then 0; a count of 0 writes
    // nothing, which codes without extra bits rely on.
    void Bits(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) Bit((value >> i) & 1u);
    }
    // The opposite order to Bits: Code(0x30, 8) writes 0, 0, 1, 1, 0, 0, 0, 0. A decoder
    // recognises a Huffman code by its leading bits, so these must come first.
    void Code(std::uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1u);
    }
    // Pads the last partial byte with zero bits and hands the buffer over. Call it once, after the
    // last write, as the writer is not reset.
    std::vector<std::uint8_t> Finish() {
        if (used_ != 0) bytes_.push_back(current_);
        return std::move(bytes_);
    }

private:
    // b must be 0 or 1, which both callers ensure by masking; a larger value would spill into bits
    // not yet written.
    void Bit(std::uint32_t b) {
        current_ = static_cast<std::uint8_t>(current_ | (b << used_));
        if (++used_ == 8) {
            bytes_.push_back(current_);
            current_ = 0;
            used_ = 0;
        }
    }
    std::vector<std::uint8_t> bytes_;
    std::uint8_t current_ = 0;
    // How many bits of current_ are filled: 0 to 7 between calls, since a full byte is moved to
    // bytes_ at once.
    int used_ = 0;
};

// The fixed Huffman code of a literal/length symbol.
void PutSymbol(BitWriter& w, std::uint32_t symbol) {
    // Four ranges with their own code lengths, as deflate defines them. Literal 255 becomes 0x190
    // + 111 = 0x1FF in 9 bits, the end-of-block symbol 256 becomes seven zero bits, and length
    // symbol 285 becomes 0xC0 + 5 = 0xC5 in 8 bits.
    if (symbol < 144) {
        w.Code(0x30 + symbol, 8);
    } else if (symbol < 256) {
        w.Code(0x190 + symbol - 144, 9);
    } else if (symbol < 280) {
        w.Code(symbol - 256, 7);
    } else {
        w.Code(0xC0 + symbol - 280, 8);
    }
}

// Length must be 3 to 258 and distance 1 to 32768: below the smallest base the searches would run
// off the front of the tables, and above the range the extra bits could not hold the rest.
void PutMatch(BitWriter& w, std::uint32_t length, std::uint32_t distance) {
    static constexpr std::uint16_t kLengthBase[] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                    15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                    67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr std::uint8_t kLengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static constexpr std::uint16_t kDistanceBase[] = {
        1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static constexpr std::uint8_t kDistanceExtra[] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                      6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    // Searching down from the end finds the largest base that does not exceed the length. Length
    // 20 stops at base 19, index 12: symbol 269, then 20 - 19 = 1 in 2 extra bits. Length 258 has
    // an entry of its own, symbol 285 without extra bits.
    std::size_t l = std::size(kLengthBase) - 1;
    while (kLengthBase[l] > length) --l;
    PutSymbol(w, static_cast<std::uint32_t>(257 + l));
    w.Bits(length - kLengthBase[l], kLengthExtra[l]);
    std::size_t d = std::size(kDistanceBase) - 1;
    while (kDistanceBase[d] > distance) --d;
    // Distance codes in a fixed block are plain 5-bit numbers, but still Huffman codes and so
    // written with Code. Distance 1025, one row of the 256-pixel image, is code 20 followed by 0
    // in 9 extra bits.
    w.Code(static_cast<std::uint32_t>(d), 5);
    w.Bits(distance - kDistanceBase[d], kDistanceExtra[d]);
}

// A zlib stream of one fixed-Huffman block. Icon art is runs of one pixel and rows repeated
// k times, so back-references to the pixel before and to the row above find nearly all of it.
std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& data, std::uint32_t rowBytes) {
    BitWriter w;
    w.Bits(1, 1);  // the last block
    w.Bits(1, 2);  // fixed Huffman codes
    std::size_t i = 0;
    while (i < data.size()) {
        std::uint32_t bestLength = 0, bestDistance = 0;
        for (const std::uint32_t distance : {rowBytes, 4u}) {
            // A reference must not reach back before the start of the data. At i = 0 both
            // distances are skipped, so the first byte goes out as a literal.
            if (distance > i) continue;
            std::uint32_t length = 0;
            // The match may run past i and overlap itself: a decoder copies byte by byte, so
            // distance 4 with length 258 repeats one pixel over and over. 258 is the longest match
            // deflate can express.
            while (length < 258 && i + length < data.size() &&
                   data[i + length] == data[i + length - distance])
                ++length;
            // Strictly greater, so on a tie the row distance, tried first, is kept.
            if (length > bestLength) bestLength = length, bestDistance = distance;
        }
        // Deflate has no match shorter than 3 bytes; what is shorter goes out as a single literal
        // and the search starts again at the next byte.
        if (bestLength >= 3) {
            PutMatch(w, bestLength, bestDistance);
            i += bestLength;
        } else {
            PutSymbol(w, data[i]);
            ++i;
        }
    }
    // The end-of-block symbol; without it a decoder would read on into the padding and checksum.
    PutSymbol(w, 256);
    // The zlib header: deflate with a 32 KB window, and a second byte that makes the pair, read as
    // 0x7801, a multiple of 31 as zlib requires.
    std::vector<std::uint8_t> out{0x78, 0x01};
    const std::vector<std::uint8_t> body = w.Finish();
    out.insert(out.end(), body.begin(), body.end());
    // Adler-32 over the uncompressed bytes, not over the body. Reducing at each step keeps both
    // sums below 65521, so each fits in its 16-bit half of the result.
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBig32(out, (b << 16) | a);
    return out;
}

// Type must point to at least four characters. The length field counts the data alone, while the
// CRC covers type and data but not the length, which is why start is taken after the length is
// written.
void PutChunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
    PutBig32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBig32(png, Crc32(png.data() + start, png.size() - start));
}

// One icon image as a PNG file (8-bit RGBA, no filtering), the form Windows takes for 256 pixels.
std::vector<std::uint8_t> PngImage(const Art& art) {
    CheckSquare(art);
    const auto size = static_cast<std::uint32_t>(art.size());
    std::vector<std::uint8_t> pixels;
    for (const std::string& row : art) {
        pixels.push_back(0);  // filter: none
        for (char ch : row) {
            const Rgba c = Colours().at(ch);
            pixels.insert(pixels.end(), {c.r, c.g, c.b, c.a});
        }
    }
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    PutBig32(header, size);
    PutBig32(header, size);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
    PutChunk(png, "IHDR", header);
    // A row is its filter byte plus 4 bytes per pixel, 1025 bytes at 256 pixels. Passing exactly
    // that makes the row distance land on the same byte of the row above.
    PutChunk(png, "IDAT", Deflate(pixels, size * 4 + 1));
    PutChunk(png, "IEND", {});
    return png;
}

// One icon image: a 32-bit DIB of double height (colour rows, then the AND mask), bottom-up.
std::vector<std::uint8_t> Image(const Art& art) {
    CheckSquare(art);
    const auto size = static_cast<std::uint32_t>(art.size());
    // Mask rows hold one bit per pixel and are padded to a multiple of 4 bytes: 16 and 32 pixels
    // take 4 bytes, 40 and 48 take 8, 96 takes 12.
    const std::uint32_t maskStride = (size + 31) / 32 * 4;
    std::vector<std::uint8_t> out;
    Put32(out, 40);
    Put32(out, size);
    // The height counts the colour rows and the mask rows together, as icon DIBs require; the
    // directory entry in main gives the plain size.
    Put32(out, size * 2);
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);
    // The bytes after the header: at 16 pixels, 16 × 16 × 4 = 1024 of colour plus 4 × 16 = 64 of
    // mask, 1088 in all.
    Put32(out, size * size * 4 + maskStride * size);
    // The resolution and palette fields, left at zero, complete the 40-byte header.
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    for (auto row = art.rbegin(); row != art.rend(); ++row)
        for (char ch : *row) {
            const Rgba c = Colours().at(ch);
            // DIB pixels are stored blue first, whereas the PNG takes red first.
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
            out.push_back(c.a);
        }
    for (auto row = art.rbegin(); row != art.rend(); ++row) {
        std::vector<std::uint8_t> mask(maskStride, 0);
        // A set bit means transparent, and the leftmost pixel is the highest bit: x = 10 sets 0x20
        // in byte 1. Padding bits stay zero.
        for (std::size_t x = 0; x < row->size(); ++x)
            if (Colours().at((*row)[x]).a == 0) mask[x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
        out.insert(out.end(), mask.begin(), mask.end());
    }
    return out;
}

}  // namespace

// Exits with 0 on success, 1 when drawing or writing fails and 2 on wrong usage.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: icongen OUT.ico\n";
        return 2;
    }
    try {
        // Largest first; 256 pixels as PNG, the others as DIBs. 40 and 20 are what Explorer asks
        // for at 125 % of 32 and 16, 24 at 150 % of 16.
        const Art icon256 = Scaled(kIcon32, 8);
        const Art icon96 = Scaled(kIcon48, 2);
        const Art icon64 = Scaled(kIcon32, 2);
        const Art icon40 = Scaled(kIcon20, 2);
        // The order here fixes the order of both the directory and the image data. The pointers
        // refer to the locals above, which outlive their use.
        const std::vector<const Art*> arts{&icon256, &icon96,  &icon64,  &kIcon48, &icon40,
                                           &kIcon32, &kIcon24, &kIcon20, &kIcon16};
        std::vector<std::vector<std::uint8_t>> images;
        for (const Art* art : arts) images.push_back(art->size() == 256 ? PngImage(*art) : Image(*art));
        std::vector<std::uint8_t> out;
        // The 6-byte file header: a reserved zero, the type and the image count.
        Put16(out, 0);
        Put16(out, 1);  // icon
        Put16(out, static_cast<std::uint32_t>(images.size()));
        // Image data starts after the header and one 16-byte entry per image: with nine images the
        // first offset is 6 + 144 = 150.
        auto offset = static_cast<std::uint32_t>(6 + 16 * images.size());
        for (std::size_t i = 0; i < images.size(); ++i) {
            const auto size = static_cast<std::uint8_t>(arts[i]->size() & 0xFF);  // 0 means 256
            out.push_back(size);
            out.push_back(size);
            out.push_back(0);  // no palette
            out.push_back(0);
            // Colour planes and bits per pixel, the same for the PNG entry as for the DIBs.
            Put16(out, 1);
            Put16(out, 32);
            Put32(out, static_cast<std::uint32_t>(images[i].size()));
            Put32(out, offset);
            // Moves on to where the next image will start, which holds only because the images are
            // appended below in this order with nothing between them.
            offset += static_cast<std::uint32_t>(images[i].size());
        }
        for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
        std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
        if (!file) throw std::runtime_error(std::string("cannot write ") + argv[1]);
    } catch (const std::exception& e) {
        std::cerr << "icongen: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
