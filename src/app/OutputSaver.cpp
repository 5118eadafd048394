#include "app/OutputSaver.h"

#include <memory>

#include "ui/UfrmScrSrv.h"

OutputSaver::OutputSaver(const settings::Source& settings) {
    // The pointer's first position belongs to the session, not to one screen's window: a
    // screen added later does not forget it.
    const std::int32_t mouseX = LastMouseX;
    const std::int32_t mouseY = LastMouseY;
    Within([&] {
        auto form = std::make_unique<TfrmScrSrv>(settings);
        frmScrSrv = form.get();
        form->RunCreate();
        (void)form.release();
    });
    LastMouseX = mouseX;
    LastMouseY = mouseY;
    Within([this] { state_.Form->Show(); });
}

OutputSaver::~OutputSaver() {
    Stop();
}

void OutputSaver::Stop() {
    if (state_.Form == nullptr) return;
    Within([this] {
        TfrmScrSrv* form = state_.Form;
        TthrScrSrv* engine = form->FEngine;
        // The engine stops before its strips go; it is the window's to start, ours to free.
        if (engine != nullptr) {
            engine->Terminate();
            engine->WaitFor();
        }
        form->DestroyHandle();
        form->FEngine = nullptr;
        delete engine;
        delete form;
    });
    state_ = State{};
}

bool OutputSaver::Runs(const plat::Thread& engine) const {
    return state_.Form != nullptr && state_.Form->FEngine == &engine;
}

void OutputSaver::Within(const std::function<void()>& f) {
    const State outer = Take();
    Put(state_);
    try {
        f();
    } catch (...) {
        state_ = Take();
        Put(outer);
        throw;
    }
    state_ = Take();
    Put(outer);
}

OutputSaver::State OutputSaver::Take() {
    return State{frmScrSrv, FormationCount, Positions, Directions, LaneTops, DrawIndex, ScreenClientHeight};
}

void OutputSaver::Put(const State& s) {
    frmScrSrv = s.Form;
    FormationCount = s.FormationCount;
    Positions = s.Positions;
    Directions = s.Directions;
    LaneTops = s.LaneTops;
    DrawIndex = s.DrawIndex;
    ScreenClientHeight = s.ScreenClientHeight;
}
