#pragma once
// Builds DIB data in memory for tests: a header, a colour table and padded pixel rows.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace dibfixture {

struct DibShape {
    std::int32_t Width = 5;
    std::int32_t Height = 3;  // positive: bottom-up
    std::uint16_t BitCount = 8;
    std::uint32_t ClrUsed = 32;
    std::uint32_t TableEntries = 32;  // entries actually written
    // Colour of entry c as 0x00RRGGBB; entry 0 black.
    std::function<std::uint32_t(std::uint32_t)> Colour = [](std::uint32_t c) {
        return c == 0 ? 0u : (0x010203u * c) & 0xFFFFFFu;
    };
    // Index at (x, y), y counted from the top of the picture.
    std::function<std::uint8_t(std::int32_t, std::int32_t)> Index = [](std::int32_t x, std::int32_t y) {
        return static_cast<std::uint8_t>((x + 7 * y) % 32);
    };
};

inline void Put32(std::vector<std::byte>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xFF));
}

inline void Put16(std::vector<std::byte>& out, std::uint16_t v) {
    out.push_back(static_cast<std::byte>(v & 0xFF));
    out.push_back(static_cast<std::byte>(v >> 8));
}

inline std::uint32_t Stride(const DibShape& s) {
    return ((static_cast<std::uint32_t>(s.Width) * s.BitCount + 31) / 32) * 4;
}

// Offsets of the header fields, for tests that corrupt them.
enum Field : std::size_t {
    kHeaderSize = 0,
    kWidth = 4,
    kHeight = 8,
    kPlanes = 12,
    kBitCount = 14,
    kCompression = 16,
    kSizeImage = 20,
    kClrUsed = 32
};

inline std::vector<std::byte> Build(const DibShape& s) {
    std::vector<std::byte> out;
    const std::int32_t rows = s.Height < 0 ? -s.Height : s.Height;
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(s.Width));
    Put32(out, static_cast<std::uint32_t>(s.Height));
    Put16(out, 1);
    Put16(out, s.BitCount);
    Put32(out, 0);
    Put32(out, Stride(s) * static_cast<std::uint32_t>(rows));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, s.ClrUsed);
    Put32(out, 0);
    for (std::uint32_t c = 0; c < s.TableEntries; ++c) {
        const std::uint32_t rgb = s.Colour(c);
        out.push_back(static_cast<std::byte>(rgb & 0xFF));
        out.push_back(static_cast<std::byte>((rgb >> 8) & 0xFF));
        out.push_back(static_cast<std::byte>((rgb >> 16) & 0xFF));
        out.push_back(std::byte{0});
    }
    for (std::int32_t stored = 0; stored < rows; ++stored) {
        const std::int32_t y = s.Height > 0 ? rows - 1 - stored : stored;
        std::vector<std::byte> row(Stride(s), std::byte{0});
        for (std::int32_t x = 0; x < s.Width; ++x) {
            const unsigned index = s.Index(x, y);
            const unsigned bit = static_cast<unsigned>(x) * s.BitCount;
            const unsigned shift = 8 - s.BitCount - bit % 8;
            row[bit / 8] |= static_cast<std::byte>((index << shift) & 0xFF);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

inline void Patch32(std::vector<std::byte>& data, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) data[at + i] = static_cast<std::byte>((v >> (8 * i)) & 0xFF);
}

inline void Patch16(std::vector<std::byte>& data, std::size_t at, std::uint16_t v) {
    data[at] = static_cast<std::byte>(v & 0xFF);
    data[at + 1] = static_cast<std::byte>(v >> 8);
}

// The same data behind a 14-byte file header, as a .bmp file holds it.
inline std::vector<std::byte> AsFile(const std::vector<std::byte>& dib) {
    std::vector<std::byte> out{std::byte{'B'}, std::byte{'M'}};
    Put32(out, static_cast<std::uint32_t>(dib.size() + 14));
    Put32(out, 0);
    Put32(out, 0);  // pixel offset; readers of our resources do not use it
    out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

}  // namespace dibfixture
