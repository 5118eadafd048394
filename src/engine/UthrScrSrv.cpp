#include "engine/UthrScrSrv.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <thread>

#include "engine/RandLib.h"
#include "platform/Application.h"
#include "platform/Checked.h"
#include "platform/Errors.h"
#include "platform/Image.h"
#include "platform/RunMode.h"
#include "settings/Settings.h"
#include "ui/UfrmScrSrv.h"

using plat::checked::Add;
using plat::checked::At;
using plat::checked::Mul;
using plat::checked::Neg;
using plat::checked::Sub;

std::int32_t FormationCount = 0;
std::array<TPoint, MaxFormations> Positions{};
std::array<std::int32_t, MaxFormations> Directions{};
std::array<std::int32_t, MaxFormations> LaneTops{};
std::int32_t DrawIndex = 0;
std::int32_t ScreenClientHeight = 0;

namespace {

constexpr std::int32_t kSleepSlice = 10;
constexpr std::int32_t kStepThreshold = 100;

const plat::Bitmap& SpriteOf(const std::array<std::unique_ptr<plat::Bitmap>, MaxFormations>& bitmaps,
                             std::int32_t index) {
    const auto& bitmap = At(bitmaps, index);
    if (!bitmap) throw plat::EAssertionFailed("formation without a sprite");
    return *bitmap;
}

plat::Image& StripOf(std::int32_t index) {
    plat::Image* strip = At(frmScrSrv->FStrips, index);
    if (strip == nullptr) throw plat::EAssertionFailed("formation without a strip");
    return *strip;
}

// Clears `area` except where the sprite at (x, y) is about to be copied: the copy overwrites
// those pixels anyway, and skipping them halves the bytes a step writes on a wide screen.
void ClearAround(plat::Bitmap& picture, const plat::Rect& area, std::int32_t x, std::int32_t y,
                 const plat::Bitmap& sprite) {
    const plat::Rect fill = plat::Intersect(area, plat::Rect{0, 0, picture.Width(), picture.Height()});
    if (fill.Empty()) return;
    // 64-bit: a sprite far off screen has coordinates near the int32 limits.
    const std::int64_t coverLeft = std::max<std::int64_t>(x, fill.Left);
    const std::int64_t coverTop = std::max<std::int64_t>(y, fill.Top);
    const std::int64_t coverRight = std::min<std::int64_t>(std::int64_t{x} + sprite.Width(), fill.Right);
    const std::int64_t coverBottom = std::min<std::int64_t>(std::int64_t{y} + sprite.Height(), fill.Bottom);
    if (coverRight <= coverLeft || coverBottom <= coverTop) {
        picture.FillRect(fill);
        return;
    }
    const auto cl = static_cast<std::int32_t>(coverLeft);
    const auto ct = static_cast<std::int32_t>(coverTop);
    const auto cr = static_cast<std::int32_t>(coverRight);
    const auto cb = static_cast<std::int32_t>(coverBottom);
    if (fill.Top < ct) picture.FillRect(plat::Rect{fill.Left, fill.Top, fill.Right, ct});
    if (fill.Left < cl) picture.FillRect(plat::Rect{fill.Left, ct, cl, cb});
    if (cr < fill.Right) picture.FillRect(plat::Rect{cr, ct, fill.Right, cb});
    if (cb < fill.Bottom) picture.FillRect(plat::Rect{fill.Left, cb, fill.Right, fill.Bottom});
}

}  // namespace

TthrScrSrv::TthrScrSrv()
    : plat::Thread(true),
      FSleep([](std::int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }) {
    LfsrRandomize();

    FIniPath = settings::SettingsPath();
    const settings::Values stored = settings::ReadEngineSettings(FIniPath);

    FFormationSetting = stored.Formation;
    if (IsPreview) {
        FormationCount = 1;
    } else {
        FFormationSetting = settings::ClampFormation(FFormationSetting);
        if (!frmScrSrv->FTallScreen && FFormationSetting > 2) FFormationSetting /= 2;
        FormationCount = FFormationSetting;
    }

    FMaxSpeed = settings::ClampAddition(stored.MaxSpeed);
    for (std::int32_t i = 0; i < FormationCount; ++i) At(FSpeeds, i) = RandomSpeed();

    FTrainMask = stored.TrainMask;
    if (FTrainMask == 0) return;

    for (std::int32_t j = 0; j < FormationCount; ++j) {
        // The window owns the strip from here on and frees it; nothing to undo on failure.
        auto* strip = new plat::Image(frmScrSrv);
        frmScrSrv->FStrips.push_back(strip);
        strip->SetParent(frmScrSrv);
    }

    FSeriesList = BuildSeriesList(FTrainMask);
    FSeriesCount = plat::checked::Narrow<std::int32_t>(FSeriesList.size());

    for (std::int32_t l = 0; l < FormationCount; ++l) {
        try {
            At(FBitmaps, l) = std::make_unique<plat::Bitmap>();
            LoadRandomTrain(l);
        } catch (...) {
            // No sprite, no animation: the window stays black, and that is all the user sees.
            FTrainMask = 0;
            return;
        }
    }

    for (std::int32_t m = 0; m < FormationCount; ++m) {
        const std::int32_t w = frmScrSrv->ClientWidth();
        TPoint& position = At(Positions, m);
        position.X = LfsrRandom(w);
        position.Y = 0;
        At(Directions, m) = LfsrRandom(2) == 0 ? -1 : 1;
        plat::Image& strip = StripOf(m);
        strip.SetWidth(w);
        strip.Picture().SetWidth(strip.Width());
        strip.SetHeight(SpriteOf(FBitmaps, m).Height());
        strip.Picture().SetHeight(strip.Height());
        strip.SetLeft(0);
        At(LaneTops, m) = ChooseLaneTop(m);
        strip.Picture().brush = plat::Brush{plat::BrushStyle::Solid, plat::kBlack};
        strip.Picture().FillRect(plat::Rect{0, 0, strip.Width(), strip.Height()});
    }
}

TthrScrSrv::~TthrScrSrv() {
    // Execute must not outlive the members it uses; the owner normally waited already.
    if (Started() && !Finished()) {
        Terminate();
        WaitFor();
    }
}

void TthrScrSrv::LoadRandomTrain(std::int32_t index) {
    plat::Bitmap& into = *At(FBitmaps, index);
    LoadRandomSprite(FSeriesList, FSeriesCount, into);
}

std::int32_t TthrScrSrv::RandomSpeed() const {
    std::int32_t b = FMaxSpeed / 10;
    if (b <= 0) b = 1;
    return Add(b, LfsrRandom(Sub(FMaxSpeed, b)));
}

bool TthrScrSrv::StopRequested() const {
    return Terminated() || plat::Application::Instance().Terminated();
}

std::int32_t TthrScrSrv::ChooseLaneTop(std::int32_t index) const {
    if (StopRequested()) return 0;
    const std::int32_t range = Sub(ScreenClientHeight, SpriteOf(FBitmaps, index).Height());
    if (FormationCount == 1) return LfsrRandom(range);

    std::int32_t candidate = LfsrRandom(range);
    std::int32_t drawn = 1;
    std::int32_t j = 0;
    while (j <= FormationCount - 1) {
        if (j == index) {
            ++j;
            continue;
        }
        const std::int32_t top = At(LaneTops, j);
        const std::int32_t h = SpriteOf(FBitmaps, j).Height();
        if (Sub(top, h) <= candidate && candidate <= Add(top, h)) {
            // A window too low for the formations has no free lane; never spin for ever.
            if (drawn >= LaneCandidateLimit) return FallbackLaneTop(index, range);
            candidate = LfsrRandom(range);
            ++drawn;
            j = 0;
        } else {
            ++j;
        }
    }
    return candidate;
}

// After many colliding candidates: a lane drawn uniformly among the free ones (what the
// candidate scan would end with, had it gone on), or, when no lane is free, the lane with the
// most clearance from the others, so that the strips overlap as little as they can.
std::int32_t TthrScrSrv::FallbackLaneTop(std::int32_t index, std::int32_t range) const {
    const std::int64_t values = std::llabs(std::int64_t{range});  // candidates are 0..values-1
    struct Band {
        std::int64_t Top;
        std::int64_t Low;
        std::int64_t High;  // inclusive
    };
    std::vector<Band> bands;
    for (std::int32_t j = 0; j < FormationCount; ++j) {
        if (j == index) continue;
        const std::int64_t top = At(LaneTops, j);
        const std::int64_t h = SpriteOf(FBitmaps, j).Height();
        bands.push_back(Band{top, top - h, top + h});
    }
    std::sort(bands.begin(), bands.end(), [](const Band& a, const Band& b) { return a.Low < b.Low; });

    // Free values, in ascending intervals [from, to).
    std::vector<std::pair<std::int64_t, std::int64_t>> free;
    std::int64_t next = 0;
    for (const Band& band : bands) {
        if (band.Low > next) free.emplace_back(next, std::min(band.Low, values));
        next = std::max(next, band.High + 1);
        if (next >= values) break;
    }
    if (next < values) free.emplace_back(next, values);
    std::int64_t freeCount = 0;
    for (auto& [from, to] : free) freeCount += std::max<std::int64_t>(to - from, 0);

    if (freeCount > 0) {
        std::int64_t k = LfsrRandom(plat::checked::Narrow<std::int32_t>(freeCount));
        for (auto& [from, to] : free) {
            const std::int64_t length = std::max<std::int64_t>(to - from, 0);
            if (k < length) return static_cast<std::int32_t>(from + k);
            k -= length;
        }
    }

    auto clearance = [&](std::int64_t v) {
        std::int64_t least = std::numeric_limits<std::int64_t>::max();
        for (const Band& band : bands) {
            const std::int64_t distance = v < band.Top ? band.Top - v : v - band.Top;
            least = std::min(least, distance - (band.High - band.Top));
        }
        return least;
    };
    // The best lane lies at an end of the range or where the clearances from two neighbouring
    // lanes are equal.
    std::sort(bands.begin(), bands.end(), [](const Band& a, const Band& b) { return a.Top < b.Top; });
    std::vector<std::int64_t> choices{0, values - 1};
    for (std::size_t t = 0; t + 1 < bands.size(); ++t) {
        const Band& a = bands[t];
        const Band& b = bands[t + 1];
        const std::int64_t even = (a.Top + b.Top + (a.High - a.Top) - (b.High - b.Top)) / 2;
        choices.push_back(even);
        choices.push_back(even + 1);
    }
    std::int64_t best = 0;
    std::int64_t bestClearance = std::numeric_limits<std::int64_t>::min();
    for (const std::int64_t v : choices) {
        if (v < 0 || v >= values) continue;
        const std::int64_t c = clearance(v);
        if (c > bestClearance || (c == bestClearance && v < best)) {
            best = v;
            bestClearance = c;
        }
    }
    return static_cast<std::int32_t>(best);
}

void TthrScrSrv::Execute() {
    std::int32_t counter = 0;
    while (!Terminated() && !plat::Application::Instance().Terminated() && FTrainMask != 0) {
        if (counter > kStepThreshold) {
            Step();
            counter = 0;
        }
        FSleep(kSleepSlice);
        counter = Add(counter, kSleepSlice);
    }
}

void TthrScrSrv::Step() {
    for (DrawIndex = 0; DrawIndex < FormationCount; DrawIndex = Add(DrawIndex, 1)) {
        const std::int32_t i = DrawIndex;
        TPoint& position = At(Positions, i);
        const std::int32_t leftLimit = Neg(Add(SpriteOf(FBitmaps, i).Width(), TurnBackMargin));
        if (position.X < leftLimit) {
            LoadRandomTrain(i);
            position.X = Neg(Add(SpriteOf(FBitmaps, i).Width(), TurnBackMargin));
            At(Directions, i) = 1;
            At(LaneTops, i) = ChooseLaneTop(i);
            At(FSpeeds, i) = RandomSpeed();
        } else if (position.X > Add(frmScrSrv->ClientWidth(), TurnBackMargin)) {
            LoadRandomTrain(i);
            At(Directions, i) = -1;
            At(LaneTops, i) = ChooseLaneTop(i);
            At(FSpeeds, i) = RandomSpeed();
        }
        Synchronize([this] { DrawFormation(); });
    }
}

void TthrScrSrv::DrawFormation() {
    const std::int32_t i = DrawIndex;
    plat::Image& strip = StripOf(i);
    strip.SetTop(At(LaneTops, i));
    plat::Bitmap& picture = strip.Picture();
    const plat::Bitmap& sprite = SpriteOf(FBitmaps, i);
    TPoint& position = At(Positions, i);
    ClearAround(picture, plat::Rect{0, 0, strip.Width(), strip.Height()}, position.X, position.Y, sprite);
    picture.CopyFrom(position.X, position.Y, sprite);
    strip.Repaint();
    position.X = Add(position.X, Mul(At(FSpeeds, i), At(Directions, i)));
}
