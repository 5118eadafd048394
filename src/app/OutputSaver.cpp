#include "app/OutputSaver.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "engine/UthrScrSrv.h"
#include "ui/UfrmScrSrv.h"

OutputSaver::OutputSaver(const settings::Source& settings,
                         std::function<void(const std::exception&)> failed) {
    // The pointer's first position belongs to the session, not to one screen's window: a
    // screen added later does not forget it.
    const std::int32_t mouseX = LastMouseX;
    const std::int32_t mouseY = LastMouseY;
    auto form = std::make_unique<TfrmScrSrv>(settings);
    form->FOnEngineFailed = std::move(failed);
    form->RunCreate();
    form_ = form.release();
    LastMouseX = mouseX;
    LastMouseY = mouseY;
    form_->Show();
}

OutputSaver::~OutputSaver() {
    Stop();
}

void OutputSaver::Stop() {
    if (form_ == nullptr) return;
    TfrmScrSrv* form = form_;
    TthrScrSrv* engine = form->FEngine;
    // The engine is the window's to start, ours to free.
    form->StopEngine();
    form->DestroyHandle();
    form->FEngine = nullptr;
    delete engine;
    delete form;
    form_ = nullptr;
}
