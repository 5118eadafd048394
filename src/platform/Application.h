#pragma once
// The application object: its hidden top-level window (owner of our top-level windows),
// the main form, the message loop and the end request.
#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "platform/WindowApi.h"

namespace plat {

class Form;

class Application {
public:
    static Application& Instance();

    // The hidden application window; it exists from the first call on.
    WindowHandle Handle();
    void Initialize();
    [[nodiscard]] std::string Title() const { return title_; }
    void SetTitle(std::string title) { title_ = std::move(title); }

    // Creates a form as the application's main form. ref is set before the form's
    // creation handler runs, so code called from that handler already reaches the form. args
    // go to the form's constructor.
    template <class T, class... Args>
    void CreateForm(T*& ref, Args&&... args) {
        auto form = std::make_unique<T>(std::forward<Args>(args)...);
        ref = form.get();
        AdoptMainForm(std::move(form));
    }
    [[nodiscard]] Form* MainForm() const { return mainForm_.get(); }

    // Shows the main form and dispatches messages until Terminate has been called.
    void Run();
    // Also ends the loop once this window, another program's, is gone, whatever moment of
    // ours that comes at: before our first window exists, while one is being made, or after
    // they all went with it. Its end may reach none of our windows, so the loop looks for it.
    void EndWithWindow(WindowHandle window) { endWith_ = window; }
    void Terminate();
    [[nodiscard]] bool Terminated() const { return terminated_.load(std::memory_order_acquire); }

    // The standard error box: the message, the application's title, an error icon, OK.
    void ShowException(const std::exception& e);
    // Call inside a catch block at a boundary: shows the current exception.
    void HandleException() noexcept;

    // Runs the main form's destroy handler as the process ends; the form and its system
    // window go with the process.
    void DestroyMainForm();

private:
    friend struct ApplicationAccess;  // the tests' reset between cases (ApplicationTesting.h)
    Application() = default;
    ~Application();
    void AdoptMainForm(std::unique_ptr<Form> form);

    std::string title_ = "Mareto";
    std::unique_ptr<Form> mainForm_;
    std::atomic<bool> terminated_{false};
    WindowHandle endWith_ = 0;
};

// Runs f at a boundary (window procedure, event): any exception is shown in the error box.
template <class F>
void Guarded(F&& f) noexcept {
    try {
        f();
    } catch (...) {
        Application::Instance().HandleException();
    }
}

}  // namespace plat
