#pragma once
// What the X11 half's tests call and the hack never does: reconnecting, refusing shared memory,
// a failing exit when the server goes, waiting for the server, a fresh application. Defined in
// X11HostTesting_x11.cpp, in the library `mareto_x11_testing` that only tests link.
#ifndef MARETO_X11
#error "X11 build only"
#endif

namespace plat::x11 {

// Closes the display (and a window of our own with it); tests connect again afterwards.
void Disconnect();

// Whether the next connection may use the MIT shared-memory extension (default: yes).
void AllowSharedMemory(bool allow);

// The exit code when the server goes away (default 0: a hack whose display is gone has
// nothing left to do). Tests make it a failure.
void ExitCodeWhenServerGoes(int code);

// Waits until the server has carried out every request sent so far (tests read the window).
void Sync();

// Frees the main form (running its destroy handler) and clears the end request.
void ResetApplication();

}  // namespace plat::x11
