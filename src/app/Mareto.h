#pragma once
#include <string>
#include <vector>

// The program's main body: picks the run mode from the arguments (without the program
// name, UTF-8) and runs the window of that mode. Returns the process exit code.
int MaretoMain(const std::vector<std::string>& args);
