#pragma once
// The animation engine: owns the running formations; its worker thread keeps the step cadence
// and hands each step to the main thread through the synchronised call.
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Catalogue.h"
#include "platform/Bitmap.h"
#include "platform/Thread.h"
#include "settings/SettingsSource.h"

inline constexpr std::int32_t MaxFormations = 4;
// How far beyond a screen edge a formation runs before it comes back as a new train.
inline constexpr std::int32_t TurnBackMargin = 300;
// Random lane candidates drawn before the lane scan looks at the free space as a whole.
inline constexpr std::int32_t LaneCandidateLimit = 100;

struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

class TfrmScrSrv;

class TthrScrSrv : public plat::Thread {
public:
    // Sets the engine up on the calling (main) thread for `window`, whose strips it makes and
    // draws in and whose client height it takes now, reading its settings from `settings`
    // once; the worker is created suspended.
    TthrScrSrv(TfrmScrSrv& window, const settings::Source& settings);
    ~TthrScrSrv() override;

    virtual void DrawFormation();

    void LoadRandomTrain(std::int32_t index);
    [[nodiscard]] std::int32_t RandomSpeed() const;
    [[nodiscard]] std::int32_t ChooseLaneTop(std::int32_t index) const;

    // One pass over every formation, on the main thread through one synchronised call: each
    // formation turns back if it is out, then is drawn, before the next.
    void Step();

    // While paused the worker blocks without waking and no step runs; the formations stay
    // where they are and go on from there. Main thread.
    void SetPaused(bool paused) { Hold(paused); }
    [[nodiscard]] bool Paused() const { return Held(); }
    // Steps performed so far.
    [[nodiscard]] std::int64_t StepCount() const { return FStepCount.load(std::memory_order_acquire); }

    // Formation state, the worker's and the main thread's. No lock: after set-up it is touched
    // only inside a step, which the worker hands over to the main thread and waits for.
    std::int32_t FormationCount = 0;
    std::array<TPoint, MaxFormations> Positions{};
    std::array<std::int32_t, MaxFormations> Directions{};
    std::array<std::int32_t, MaxFormations> LaneTops{};
    std::int32_t DrawIndex = 0;
    std::int32_t ScreenClientHeight = 0;

    std::int32_t FTrainMask = 0;
    std::vector<SeriesEntry> FSeriesList;
    std::int32_t FSeriesCount = 0;
    std::int32_t FFormationSetting = 0;
    std::int32_t FMaxSpeed = 0;
    std::array<std::int32_t, MaxFormations> FSpeeds{};
    // Owned; null until set-up creates them.
    std::array<std::unique_ptr<plat::Bitmap>, MaxFormations> FBitmaps;

    // The loop's sleep between steps, in milliseconds, cut short by a terminate request;
    // tests replace it to count the loop's passes and step at will.
    std::function<void(std::int32_t)> FPause;
    // Told, on the main thread, of a step that raised, before the failure ends the loop; set
    // before the start. Null: the loop just ends.
    std::function<void(const std::exception&)> FOnStepFailed;

protected:
    void Execute() override;

private:
    [[nodiscard]] bool StopRequested() const;
    void TurnBackIfOut(std::int32_t index);

    TfrmScrSrv& FWindow;
    // Where each strip may hold anything but black: what its last draw covered.
    std::array<plat::Rect, MaxFormations> FDrawn{};
    std::atomic<std::int64_t> FStepCount{0};
    [[nodiscard]] std::int32_t FallbackLaneTop(std::int32_t index, std::int32_t range) const;
};
