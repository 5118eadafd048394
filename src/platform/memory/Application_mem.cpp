// In-memory application object: no window system; errors are recorded for tests.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/Application.h"
#include "platform/ApplicationTesting.h"
#include "platform/Form.h"
#include "platform/Thread.h"
#include "platform/memory/InMemory.h"

namespace plat {

namespace {
// Counts every Terminate call, repeats included, until ResetApplication.
std::atomic<int> g_endRequests{0};
}  // namespace

namespace mem {
std::vector<std::string>& ShownErrors() {
    static std::vector<std::string> errors;
    return errors;
}
int EndRequests() {
    return g_endRequests;
}
}  // namespace mem

WindowHandle Application::Handle() {
    // Below the first form (0x20000) and control (0x40000) handles, which count upwards, so it
    // matches neither.
    return 0x10010;
}

void Application::Initialize() {
    MarkMainThread();
}

void Application::Run() {
    if (mainForm_ && !Terminated()) mainForm_->Show();
    while (!Terminated()) {
        // A nonzero endWith_ names a window whose end also ends the loop.
        if (endWith_ != 0 && !IsWindowAlive(endWith_)) {
            Terminate();
            break;
        }
        // Sleeps only after a round that ran no call, so queued calls are served without delay.
        if (!CheckSynchronize()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Application::Terminate() {
    ++g_endRequests;
    terminated_.store(true, std::memory_order_release);
}

void Application::ShowException(const std::exception& e) {
    mem::ShownErrors().emplace_back(e.what());
}

namespace mem {
void ResetApplication() {
    // Comes first: freeing the main form can run its destroy handler, whose end requests and
    // errors the next lines then clear.
    ApplicationAccess::Reset(Application::Instance());
    g_endRequests = 0;
    ShownErrors().clear();
}
}  // namespace mem

}  // namespace plat
