/*
 * Maps a byte flag to the boolean that plat::SetWindowTopMost takes.
 */
#include "ui/FormLib.h"

void SetTopMost(plat::WindowHandle Window, std::uint8_t Flag) {
    if (Flag == 1) {
        plat::SetWindowTopMost(Window, true);
    } else if (Flag == 0) {
        plat::SetWindowTopMost(Window, false);
    }
}
