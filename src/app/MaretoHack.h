#pragma once
// The Linux hack's main body: reads the options, connects to the X server and runs the saver
// window on the window it was given, afresh whenever that window changes its size.
#include <string>
#include <vector>

// args without the program name; daemonWindow is XSCREENSAVER_WINDOW (null when unset).
// Returns the process exit code: 0, 1 when the display or the window cannot be had, 2 after
// a usage message.
int MaretoHackMain(const std::vector<std::string>& args, const char* daemonWindow);

// Stops the running animation and starts it again for the window's present size (the X11 loop
// calls it after a resize; tests too).
void RestartSaver();
