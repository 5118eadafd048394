#pragma once
// The bitmap files built into the Linux programs, X11 and Wayland (a generated table: the
// files the Windows resource script names, with their 14-byte file header).
#if !defined(MARETO_X11) && !defined(MARETO_WAYLAND)
#error "Linux builds only"
#endif
#include <span>

namespace plat::x11 {

struct EmbeddedBitmap {
    const char* Name;  // as the resource script names it ("M06_02")
    const unsigned char* Begin;
    const unsigned char* End;
};

[[nodiscard]] std::span<const EmbeddedBitmap> EmbeddedBitmaps();

}  // namespace plat::x11
