#include "platform/Application.h"

#include "platform/Form.h"

namespace plat {

Application& Application::Instance() {
    static Application app;
    return app;
}

void Application::AdoptMainForm(std::unique_ptr<Form> form) {
    mainForm_ = std::move(form);
    mainForm_->RunCreate();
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

} // namespace plat
