// The Wayland program's process entry point. Nothing escapes as an exception.
#include <string>
#include <vector>

#include "app/MaretoWayland.h"
#include "platform/Application.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    int code = 1;
    plat::Guarded([&] { code = MaretoWaylandMain(args); });
    return code;
}
