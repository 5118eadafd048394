// Closing the saver window at random moments while the worker hands draws to the main
// thread: the close never deadlocks and nothing is drawn once its wait has returned.
#include "engine/UthrScrSrv.h"
#include "platform/Application.h"
#include "platform/FileIO.h"
#include "platform/RunMode.h"
#include "ui/UfrmScrSrv.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>

namespace {

void PumpFor(std::chrono::milliseconds d) {
    const auto end = std::chrono::steady_clock::now() + d;
    MSG m{};
    while (std::chrono::steady_clock::now() < end) {
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

TEST(SaverClose, NeverDeadlocksAndNeverDrawsAfterTheWait) {
    // Four fast trains: many hand-offs per second, so closes land inside them.
    std::filesystem::path ini = plat::ModuleFileName();
    ini.replace_extension(".ini");
    std::ofstream(ini, std::ios::binary) << "[Scrsrv_Main]\r\nFormation=4\r\nAddition=300\r\n";
    plat::Application::Instance().Initialize();
    IsPreview = false;

    std::mt19937 rng(20261215);
    int drawnInAll = 0;
    for (int round = 0; round < 15; ++round) {
        auto* form = new TfrmScrSrv();
        frmScrSrv = form;
        form->RunCreate();
        ASSERT_NE(form->FEngine, nullptr);
        ASSERT_NE(form->FEngine->FTrainMask, 0) << "the sprites did not load";
        form->Show();
        PumpFor(std::chrono::milliseconds(100 + rng() % 400));

        std::atomic<bool> closed{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 300 && !closed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!closed) {
                ADD_FAILURE() << "close did not return: deadlock in round " << round;
                std::_Exit(3);
            }
        });
        form->Close();
        closed = true;
        watchdog.join();

        EXPECT_TRUE(form->FEngine->Finished()) << "round " << round;
        const int drawn = form->RepaintCount();
        drawnInAll += drawn;
        PumpFor(std::chrono::milliseconds(150));
        EXPECT_EQ(form->RepaintCount(), drawn) << "a draw after the wait returned, round " << round;
        // A second close, as a queued input event would cause, returns at once.
        form->Close();
        TthrScrSrv* engine = form->FEngine;
        plat::Form::Free(form);
        frmScrSrv = nullptr;
        delete engine;
    }
    EXPECT_GT(drawnInAll, 0) << "no close landed while trains were drawn";
    std::filesystem::remove(ini);
}

} // namespace
