#pragma once
// Test access to the in-memory half of the platform layer (the *_mem.cpp files): what the
// program did, and the screen, version resource, files and user input a test sets up. Native tests
// only; the Windows build has none of it.
#ifdef _WIN32
#error "In-memory build only"
#endif
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/AwayWatch.h"
#include "platform/Bitmap.h"
#include "platform/Form.h"
#include "platform/WindowApi.h"

namespace plat::mem {

// The standard error boxes shown so far, by message.
std::vector<std::string>& ShownErrors();
// How often the application was asked to end.
int EndRequests();
// Frees the main form (whose destroy handler has run or runs now), clears the error boxes
// and the end request: a fresh application for the next test.
void ResetApplication();

// The window calls of WindowApi.h, and the screen they report.
struct WindowApiLog {
    std::vector<std::string> Calls;
    std::int32_t CursorCount = 0;  // ShowCursor's display count
    std::map<SystemMetric, std::int32_t> Metrics{
        {SystemMetric::XVirtualScreen, 0},     {SystemMetric::YVirtualScreen, 0},
        {SystemMetric::CxVirtualScreen, 1920}, {SystemMetric::CyVirtualScreen, 1080},
        {SystemMetric::CxScreen, 1920},        {SystemMetric::CyScreen, 1080}};
    Rect WorkArea{0, 0, 1920, 1040};  // the primary monitor's
    // The work areas of the monitors that these windows lie on; other windows the primary's.
    std::map<WindowHandle, Rect> WorkAreas;
    // GetWindowRectOf gives this for every window handle but 0.
    Rect WindowRect{0, 0, 152, 112};
    WindowHandle Foreground = 0;
    int Dpi = 96;  // of the system and of every window
    // The desk's monitors; none set: one monitor over the virtual screen at Dpi.
    std::vector<MonitorInfo> Monitors;
    // Armed window timers, by id: their period in milliseconds. A test fires one by performing
    // the timer message.
    std::map<std::uintptr_t, std::uint32_t> Timers;
};
WindowApiLog& Log();

// Watches of the display's power and the session that exist (are registered) now.
int AwayWatches();
// The session's state that a watch finds when it is made (as the session's information would
// report it): seen, until a test says otherwise.
SessionState& SessionAtStart();
// Whether the display is off as a watch is made (the system's first answer): on, until a test
// says otherwise.
bool& DisplayOffAtStart();
// A power-setting notification of the display's state (0 off, 1 on, 2 dimmed) as this half
// reads it; session notifications are the plain Win32 message.
Message DisplayStateMessage(std::uint32_t state);

// The host whose DPI awareness the thread took last (0: none).
WindowHandle& DpiAwarenessAdoptedFrom();

// The parameters a form's window was created with.
const CreateParamsRec& LastCreateParams(const Form& form);
// The user input of the next modal loop, one piece per dispatched message: the loop runs
// them in order until the form has a modal result (its close handler agreeing), and ends
// when they run out.
void SetModalInput(std::vector<std::function<void(Form&)>> input);

// The system's colours as the theme sets them: the default theme's link colour unless a test
// turns a high-contrast theme on.
struct SystemLook {
    Pixel Link = Rgb(0x00, 0x66, 0xCC);
    bool HighContrast = false;
};
SystemLook& Look();

// The strings the "executable" carries; readable = false makes the block unreadable.
void SetVersionStrings(std::map<std::string, std::string> strings, bool readable = true);

// The module file name that ModuleFileName reports (empty: the test executable's own).
void SetModuleFileName(const std::filesystem::path& path);
// The folder UserSettingsFolder reports (none unless set).
void SetUserSettingsFolder(const std::optional<std::filesystem::path>& folder);

// Resources come from files: a bitmap "NAME" is read from <dir>/NAME.bmp (upper case), its
// 14-byte file header skipped, once per file and kept. Names other than letters, digits, '_'
// and '-' name no resource. By default the source tree's sprites.
void SetResourceDirectory(const std::filesystem::path& dir);

}  // namespace plat::mem
