#pragma once
// The Wayland program's main body: reads the options, connects to the compositor and runs a
// saver on every output (or in a window of its own), each made afresh when its output changes
// size or scale, until input ends it. With -idle it stays for the session: it covers the
// outputs whenever the session has been idle long enough, and input lifts the cover.
#include <string>
#include <vector>

// args without the program name. Returns the process exit code: 0 (input ended it, or the
// compositor went away), 1 when there is no compositor fit to run on, 2 after a usage message
// or when -idle finds nothing that tells the session's idle time.
int MaretoWaylandMain(const std::vector<std::string>& args);
