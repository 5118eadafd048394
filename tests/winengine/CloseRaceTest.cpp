// Closing the saver window while the worker hands a step to the main thread: the close never
// deadlocks, its wait serves the hand-off, and nothing is drawn once it has returned.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

#include "engine/UthrScrSrv.h"
#include "platform/Application.h"
#include "platform/FileIO.h"
#include "platform/RunMode.h"
#include "ui/UfrmScrSrv.h"

namespace {

// Stops pumping until the worker has handed a step over and waits for it to be served.
bool WaitForAHandOff(std::chrono::seconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!plat::SynchronizePending()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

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

TEST(SaverClose, ServesHandOffsWhileItWaitsAndNeverDrawsAfter) {
    // Four fast trains, so that steps turn trains back as well as draw them.
    std::filesystem::path ini = plat::ModuleFileName();
    ini.replace_extension(".ini");
    std::ofstream(ini, std::ios::binary) << "[Scrsrv_Main]\r\nFormation=4\r\nAddition=300\r\n";
    plat::Application::Instance().Initialize();
    IsPreview = false;

    std::mt19937 rng(20261215);
    for (int round = 0; round < 16; ++round) {
        auto* form = new TfrmScrSrv();
        frmScrSrv = form;
        form->RunCreate();
        ASSERT_NE(form->FEngine, nullptr);
        ASSERT_NE(form->FEngine->FTrainMask, 0) << "the sprites did not load";
        form->Show();
        PumpFor(std::chrono::milliseconds(100 + rng() % 400));
        // Every other round closes while a step waits to be served; the others, wherever
        // the close falls (mostly in the worker's pause).
        const bool duringAHandOff = round % 2 == 0;
        if (duringAHandOff) {
            ASSERT_TRUE(WaitForAHandOff(std::chrono::seconds(30))) << "round " << round;
        }

        std::atomic<bool> closed{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 300 && !closed; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!closed) {
                // _Exit flushes nothing: say it first.
                std::fprintf(stderr, "close did not return: deadlock in round %d\n", round);
                std::fflush(stderr);
                ADD_FAILURE() << "close did not return: deadlock in round " << round;
                std::fflush(stdout);
                std::_Exit(3);
            }
        });
        const int drawnBefore = form->RepaintCount();
        form->Close();
        closed = true;
        watchdog.join();

        EXPECT_TRUE(form->FEngine->Finished()) << "round " << round;
        const int drawn = form->RepaintCount();
        if (duringAHandOff) {
            EXPECT_NE(drawn, drawnBefore) << "the pending step was not served, round " << round;
        }
        PumpFor(std::chrono::milliseconds(150));
        EXPECT_EQ(form->RepaintCount(), drawn) << "a draw after the wait returned, round " << round;
        // A second close, as a queued input event would cause, returns at once.
        form->Close();
        TthrScrSrv* engine = form->FEngine;
        plat::Form::Free(form);
        frmScrSrv = nullptr;
        delete engine;
    }
    std::filesystem::remove(ini);
}

}  // namespace
