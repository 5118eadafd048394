#pragma once
// A preview lives in a window of another process. Windows refuses, or scales badly, a child
// whose DPI awareness differs from its host's, so the preview's thread takes the host's
// awareness before it creates any window; every window it then creates has it.
#include "platform/WindowApi.h"

namespace plat {

// Does nothing on systems without per-thread awareness (before Windows 10 1607), where every
// window of a process has the process's awareness and the question does not arise.
void AdoptDpiAwarenessOf(WindowHandle host);

}  // namespace plat
