#pragma once
// The tests' reset of the application object between cases, for the backends' test halves
// (memory/Application_mem.cpp, x11/X11HostTesting_x11.cpp); no program includes it.
#include <atomic>

#include "platform/Application.h"
#include "platform/Form.h"

namespace plat {

struct ApplicationAccess {
    // Frees the main form (whose destroy handler has run or runs now) and clears the end
    // request: a fresh application for the next test.
    static void Reset(Application& app) {
        app.DestroyMainForm();
        app.mainForm_.reset();
        app.terminated_.store(false, std::memory_order_release);
    }
};

}  // namespace plat
