#pragma once
// One saver window and its engine for one screen among several (the Wayland program's outputs,
// the X11 hack's monitors of one root window). Each engine keeps its formations and reaches its
// own window only, so the savers of several screens run side by side.
#include <exception>
#include <functional>

#include "settings/SettingsSource.h"

class TfrmScrSrv;

class OutputSaver {
public:
    // Makes the saver window for the screen the window system's calls refer to now (its create
    // handler sets the engine up with these settings and starts it) and shows it. A step of
    // its engine that raises is told to `failed` on the main thread, if given.
    explicit OutputSaver(const settings::Source& settings,
                         std::function<void(const std::exception&)> failed = nullptr);
    ~OutputSaver();
    OutputSaver(const OutputSaver&) = delete;
    OutputSaver& operator=(const OutputSaver&) = delete;

    // Stops the engine and frees the window.
    void Stop();

    [[nodiscard]] TfrmScrSrv* Form() const { return form_; }

private:
    TfrmScrSrv* form_ = nullptr;
};
