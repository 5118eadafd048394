#pragma once
// One saver window and its engine for one screen among several (the Wayland program's
// outputs). The engine keeps its formations and its window in process-wide variables; each
// saver keeps its own copy and brings it in around everything done for it, so the engines of
// several screens run side by side unchanged.
#include <array>
#include <cstdint>
#include <functional>

#include "engine/UthrScrSrv.h"
#include "settings/SettingsSource.h"

class TfrmScrSrv;

class OutputSaver {
public:
    // Makes the saver window for the screen the window system's calls refer to now (its create
    // handler sets the engine up with these settings and starts it) and shows it.
    explicit OutputSaver(const settings::Source& settings);
    ~OutputSaver();
    OutputSaver(const OutputSaver&) = delete;
    OutputSaver& operator=(const OutputSaver&) = delete;

    // Stops the engine and frees the window; the owner calls it while the saver can still be
    // found by Runs, since stopping serves the engine's last synchronised call.
    void Stop();

    // Whether engine is this saver's engine.
    [[nodiscard]] bool Runs(const plat::Thread& engine) const;
    // Runs f with this saver's state in the process-wide variables, and puts back what was
    // there before (calls nest: stopping one engine serves the others' calls).
    void Within(const std::function<void()>& f);

    [[nodiscard]] TfrmScrSrv* Form() const { return state_.Form; }

private:
    struct State {
        TfrmScrSrv* Form = nullptr;
        std::int32_t FormationCount = 0;
        std::array<TPoint, MaxFormations> Positions{};
        std::array<std::int32_t, MaxFormations> Directions{};
        std::array<std::int32_t, MaxFormations> LaneTops{};
        std::int32_t DrawIndex = 0;
        std::int32_t ScreenClientHeight = 0;
    };
    static State Take();
    static void Put(const State& s);

    State state_;
};
