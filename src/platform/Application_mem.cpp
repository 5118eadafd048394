// In-memory application object: no window system; errors are recorded for tests.
#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/Thread.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace plat {

namespace mem {
std::vector<std::string>& ShownErrors() {
    static std::vector<std::string> errors;
    return errors;
}
} // namespace mem

WindowHandle Application::Handle() { return 0x10010; }

void Application::Initialize() { MarkMainThread(); }

void Application::Run() {
    if (mainForm_) mainForm_->Show();
    while (!Terminated()) {
        // Sleeps only when CheckSynchronize returned false, so successive calls are handled
        // without delay and an idle loop does not spin.
        if (!CheckSynchronize()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Pairs with the acquire load in Terminated(), so a thread that sees the flag also sees what was
// written before it.
void Application::Terminate() { terminated_.store(true, std::memory_order_release); }

void Application::DestroyMainForm() {
    // A second call finds the pointer empty and does nothing.
    if (!mainForm_) return;
    mainForm_->DestroyHandle();
    mainForm_.reset();
}

void Application::ShowException(const std::exception& e) { mem::ShownErrors().emplace_back(e.what()); }

namespace mem {
void ResetApplication() {
    Application::Instance().DestroyMainForm();
    ShownErrors().clear();
}
} // namespace mem

} // namespace plat
