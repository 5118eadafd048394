// The X11 program's resources: the bitmap files built into it, found by name without regard
// to case, handed out without their file header as a Windows bitmap resource is.
#include <cstring>
#include <string_view>

#include "base/AsciiCase.h"
#include "platform/posix/EmbeddedBitmaps.h"
#include "platform/Resources.h"

namespace plat {

namespace {

constexpr std::size_t kFileHeaderSize = 14;

}  // namespace

std::optional<std::span<const std::byte>> FindModuleResource(std::string_view name, std::uint16_t type) {
    if (type != kResourceTypeBitmap) return std::nullopt;
    for (const x11::EmbeddedBitmap& b : x11::EmbeddedBitmaps()) {
        if (!EqualNoCaseAscii(b.Name, name)) continue;
        const std::span<const std::byte> file(reinterpret_cast<const std::byte*>(b.Begin),
                                              static_cast<std::size_t>(b.End - b.Begin));
        // A file without its "BM" header yields empty data, which no decoder accepts.
        if (file.size() < kFileHeaderSize || std::memcmp(b.Begin, "BM", 2) != 0) return file.first(0);
        return file.subspan(kFileHeaderSize);
    }
    return std::nullopt;
}

}  // namespace plat
