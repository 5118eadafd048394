#pragma once
// The run mode chosen by the command line. The caller splits the command line into arguments
// (on Windows with the system's own rules) and passes them without the program name.
#include <cstdint>
#include <string>
#include <vector>

namespace app {

enum class Mode {
    None,        // "A": nothing is shown
    Config,      // "C", no argument, or a first argument without a second character
    Preview,     // "P" with a valid window handle
    Saver,       // any other second character
    EndQuietly,  // "P" with a missing, malformed or negative handle: nothing is shown
};

struct CommandLine {
    std::string RunSwitch;  // argument 1 with a..z upper-cased; "/C" when there is none
    Mode RunMode = Mode::Config;
    std::uint32_t PreviewParent = 0;  // Mode::Preview only
};

// Arguments are UTF-8. The mode character is the second character (not byte) of the first
// argument, so a multi-byte first character does not shift it.
[[nodiscard]] CommandLine ParseCommandLine(const std::vector<std::string>& args);

}  // namespace app
