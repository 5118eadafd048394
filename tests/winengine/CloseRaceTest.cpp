// Closing the saver window while the worker hands draws to the main thread: the close never
// deadlocks, its wait serves the hand-offs that come while it waits, and nothing is drawn
// once it has returned.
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

// Runs one queued message; false when there was none.
bool PumpOne() {
    MSG m{};
    if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) return false;
    TranslateMessage(&m);
    DispatchMessageW(&m);
    return true;
}

// Pumps until the form has drawn once more, so that the worker is in the middle of a step
// and its next hand-off is on the way.
bool PumpUntilADraw(const TfrmScrSrv& form, std::chrono::milliseconds deadline) {
    const int before = form.RepaintCount();
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        while (PumpOne()) {
            if (form.RepaintCount() != before) return true;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return false;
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
    // Four fast trains: many hand-offs per second, so closes land inside them.
    std::filesystem::path ini = plat::ModuleFileName();
    ini.replace_extension(".ini");
    std::ofstream(ini, std::ios::binary) << "[Scrsrv_Main]\r\nFormation=4\r\nAddition=300\r\n";
    plat::Application::Instance().Initialize();
    IsPreview = false;

    std::mt19937 rng(20261215);
    int closedDuringADraw = 0;
    for (int round = 0; round < 16; ++round) {
        auto* form = new TfrmScrSrv();
        frmScrSrv = form;
        form->RunCreate();
        ASSERT_NE(form->FEngine, nullptr);
        ASSERT_NE(form->FEngine->FTrainMask, 0) << "the sprites did not load";
        form->Show();
        PumpFor(std::chrono::milliseconds(100 + rng() % 400));
        // Every other round closes right after a draw, while the step goes on.
        if (round % 2 == 0) {
            ASSERT_TRUE(PumpUntilADraw(*form, std::chrono::seconds(30))) << "round " << round;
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
        if (drawn != drawnBefore) ++closedDuringADraw;
        PumpFor(std::chrono::milliseconds(150));
        EXPECT_EQ(form->RepaintCount(), drawn) << "a draw after the wait returned, round " << round;
        // A second close, as a queued input event would cause, returns at once.
        form->Close();
        TthrScrSrv* engine = form->FEngine;
        plat::Form::Free(form);
        frmScrSrv = nullptr;
        delete engine;
    }
    EXPECT_GT(closedDuringADraw, 0) << "no close landed while the worker was handing draws over";
    std::filesystem::remove(ini);
}

}  // namespace
