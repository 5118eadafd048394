// The application object over Wayland: errors go to standard error (the program runs from an
// idle daemon, with no one to show a box to), and the loop is the compositor's event loop.
// Its forms are the outputs' savers, which the program's main body makes and frees.
#include <cstdio>
#include <string>

#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/Thread.h"
#include "platform/wayland/WaylandHost.h"

namespace plat {

WindowHandle Application::Handle() {
    return static_cast<WindowHandle>(wl::CurrentOutput());
}

void Application::Initialize() {
    MarkMainThread();
}

void Application::Run() {
    if (mainForm_) mainForm_->Show();
    while (!Terminated()) wl::Pump(-1);
}

void Application::Terminate() {
    terminated_.store(true, std::memory_order_release);
    wl::WakeLoop();
}

void Application::ShowException(const std::exception& e) {
    const std::string line = "mareto-wayland: " + std::string(e.what()) + "\n";
    std::fputs(line.c_str(), stderr);
}

}  // namespace plat
