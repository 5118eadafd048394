// The application object over X11: the hack's window is the application's window, errors go
// to standard error (a hack has no one to show a box to), and the loop is the X event loop.
#include <cstdio>
#include <string>

#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/Thread.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Host.h"

namespace plat {

WindowHandle Application::Handle() {
    return x11::WindowId();
}

void Application::Initialize() {
    MarkMainThread();
}

void Application::Run() {
    if (mainForm_) mainForm_->Show();
    while (!Terminated()) x11::Pump(-1);
}

void Application::Terminate() {
    terminated_.store(true, std::memory_order_release);
    x11::WakeLoop();
}

void Application::ShowException(const std::exception& e) {
    const std::string line = "mareto: " + std::string(e.what()) + "\n";
    std::fputs(line.c_str(), stderr);
}

}  // namespace plat
