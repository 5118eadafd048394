// libFuzzer target for the DIB reader: raw input, and input XORed over a valid sprite-like
// DIB and cut to a length it chooses, so that the header fields get exercised in depth.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "DibFixture.h"
#include "platform/DibDecoder.h"
#include "base/Errors.h"

namespace {

// A signed 32-bit header field, read here rather than by the reader under test.
std::int64_t Field(std::span<const std::byte> data, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= std::to_integer<std::uint32_t>(data[at + i]) << (8 * i);
    return static_cast<std::int32_t>(v);
}

void Decode(std::span<const std::byte> data) {
    try {
        const plat::Bitmap bmp = plat::DecodeDib(data);
        // A decoded picture is exactly as large as its header says: the width, and the height
        // whichever way up the rows are stored. Any accepted header is at least 40 bytes long.
        const std::int64_t width = Field(data, 4);
        const std::int64_t height = Field(data, 8);
        const std::int64_t rows = height < 0 ? -height : height;
        if (bmp.Width() != width || bmp.Height() != rows ||
            bmp.Pixels().size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(rows)) {
            __builtin_trap();
        }
    } catch (const plat::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    const auto* bytes = reinterpret_cast<const std::byte*>(input);
    Decode(std::span<const std::byte>(bytes, size));

    static const std::vector<std::byte> base = [] {
        dibfixture::DibShape s;
        s.Width = 9;
        s.Height = 4;
        return dibfixture::Build(s);
    }();
    if (size < 2) return 0;
    std::vector<std::byte> mutated = base;
    const std::size_t cut =
        (std::to_integer<std::size_t>(bytes[0]) | (std::to_integer<std::size_t>(bytes[1]) << 8));
    for (std::size_t i = 2; i < size && i - 2 < mutated.size(); ++i) mutated[i - 2] ^= bytes[i];
    mutated.resize(std::min(mutated.size(), cut));
    Decode(mutated);
    return 0;
}
