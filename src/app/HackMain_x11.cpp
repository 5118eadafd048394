// The Linux hack's process entry point. Nothing escapes as an exception.
#include <malloc.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/MaretoHack.h"
#include "platform/Application.h"

int main(int argc, char** argv) {
    // A turn-back decodes a sprite of a few hundred KiB and frees the last one. Kept in the
    // heap rather than mapped and unmapped each time, their pages are not faulted in afresh.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    int code = 1;
    plat::Guarded([&] { code = MaretoHackMain(args, std::getenv("XSCREENSAVER_WINDOW")); });
    return code;
}
