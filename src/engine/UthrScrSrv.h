#pragma once
// The animation engine: owns the running formations, moves them on its worker thread and has
// each one drawn on the main thread through the synchronised call.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Catalogue.h"
#include "platform/Bitmap.h"
#include "platform/Thread.h"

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

// Formation state shared by the worker and the main thread. No lock: the main thread touches it
// only inside DrawFormation, which the worker hands over and waits for.
extern std::int32_t FormationCount;
extern std::array<TPoint, MaxFormations> Positions;
extern std::array<std::int32_t, MaxFormations> Directions;
extern std::array<std::int32_t, MaxFormations> LaneTops;
extern std::int32_t DrawIndex;
extern std::int32_t ScreenClientHeight;

class TthrScrSrv : public plat::Thread {
public:
    // Sets the engine up on the calling (main) thread; the worker is created suspended.
    TthrScrSrv();
    ~TthrScrSrv() override;

    virtual void DrawFormation();

    void LoadRandomTrain(std::int32_t index);
    [[nodiscard]] std::int32_t RandomSpeed() const;
    [[nodiscard]] std::int32_t ChooseLaneTop(std::int32_t index) const;

    // One pass over every formation: turn-backs, then the synchronised draw of each.
    void Step();

    std::filesystem::path FIniPath;
    std::int32_t FTrainMask = 0;
    std::vector<SeriesEntry> FSeriesList;
    std::int32_t FSeriesCount = 0;
    std::int32_t FFormationSetting = 0;
    std::int32_t FMaxSpeed = 0;
    std::array<std::int32_t, MaxFormations> FSpeeds{};
    // Owned; null until set-up creates them.
    std::array<std::unique_ptr<plat::Bitmap>, MaxFormations> FBitmaps;

    // The loop's sleep, in milliseconds; tests replace it to count sleeps and step at will.
    std::function<void(std::int32_t)> FSleep;

protected:
    void Execute() override;

private:
    [[nodiscard]] bool StopRequested() const;
    [[nodiscard]] std::int32_t FallbackLaneTop(std::int32_t index, std::int32_t range) const;
};
