// The X11 half's test hooks (X11HostTesting.h), over the host's own state.
#include "platform/Application.h"
#include "platform/ApplicationTesting.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11HostTesting.h"

namespace plat::x11 {

void Disconnect() {
    CloseDisplay();
}

void AllowSharedMemory(bool allow) {
    Choices().AllowShm = allow;
}

void ExitCodeWhenServerGoes(int code) {
    Choices().ServerGoneExitCode = code;
}

void Sync() {
    if (Conn().Dpy != nullptr) XSync(Conn().Dpy, False);
}

void ResetApplication() {
    ApplicationAccess::Reset(Application::Instance());
}

}  // namespace plat::x11
