#include "platform/Application.h"

#include "platform/Form.h"

namespace plat {

Application& Application::Instance() {
    static Application app;
    return app;
}

// Nothing is taken down at exit: taking a full-screen window down first costs a visible
// moment on some systems (Wine waits for the X server to withdraw it) and gains nothing.
Application::~Application() {
    (void)mainForm_.release();
}

void Application::AdoptMainForm(std::unique_ptr<Form> form) {
    mainForm_ = std::move(form);
    mainForm_->RunCreate();
}

void Application::DestroyMainForm() {
    if (mainForm_) mainForm_->RunDestroy();
}

void Application::HandleException() noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        try {
            ShowException(e);
        } catch (...) {
        }
    } catch (...) {
        try {
            ShowException(std::runtime_error("Unknown exception"));
        } catch (...) {
        }
    }
}

}  // namespace plat
