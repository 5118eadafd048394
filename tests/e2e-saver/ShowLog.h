#pragma once
// What the show hook, loaded into a saver process, reports to the test: a block of shared
// memory that the test creates under a name made of the saver's process id.
#include <windows.h>

#include <cwchar>

namespace e2e {

struct ShowLog {
    volatile LONG Shown;  // top-level windows of the hooked thread that were shown
};

inline void ShowLogName(DWORD processId, wchar_t (&name)[64]) {
    std::swprintf(name, 64, L"Local\\MaretoShowLog-%lu", static_cast<unsigned long>(processId));
}

}  // namespace e2e
