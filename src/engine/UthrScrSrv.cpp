#include "engine/UthrScrSrv.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "engine/RandLib.h"
#include "platform/Application.h"
#include "base/Checked.h"
#include "base/Errors.h"
#include "platform/Image.h"
#include "platform/RunMode.h"
#include "settings/Settings.h"
#include "ui/UfrmScrSrv.h"

using plat::checked::Add;
using plat::checked::At;
using plat::checked::Mul;
using plat::checked::Neg;
using plat::checked::Sub;

namespace {

// Eleven slices of 10 ms make the step period; the worker sleeps it in one piece, so that it
// wakes once per step and not eleven times.
constexpr std::int32_t kStepPeriod = 110;

const plat::Bitmap& SpriteOf(const std::array<std::unique_ptr<plat::Bitmap>, MaxFormations>& bitmaps,
                             std::int32_t index) {
    const auto& bitmap = At(bitmaps, index);
    if (!bitmap) throw plat::EAssertionFailed("formation without a sprite");
    return *bitmap;
}

plat::Image& StripOf(const TfrmScrSrv& window, std::int32_t index) {
    plat::Image* strip = At(window.FStrips, index);
    if (strip == nullptr) throw plat::EAssertionFailed("formation without a strip");
    return *strip;
}

// The part of the picture that the sprite at (x, y) covers. 64-bit: a sprite far off screen
// has coordinates near the int32 limits.
plat::Rect SpriteCover(const plat::Bitmap& picture, std::int32_t x, std::int32_t y, const plat::Bitmap& sprite) {
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + sprite.Width(), picture.Width());
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + sprite.Height(), picture.Height());
    if (right <= left || bottom <= top) return plat::Rect{};
    return plat::Rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                      static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom)};
}

// Clears `area` except for `cover`, which the sprite's copy overwrites anyway.
void ClearAround(plat::Bitmap& picture, const plat::Rect& area, const plat::Rect& cover) {
    const plat::Rect fill = plat::Intersect(area, plat::Rect{0, 0, picture.Width(), picture.Height()});
    if (fill.Empty()) return;
    const plat::Rect keep = plat::Intersect(fill, cover);
    if (keep.Empty()) {
        picture.FillRect(fill);
        return;
    }
    if (fill.Top < keep.Top) picture.FillRect(plat::Rect{fill.Left, fill.Top, fill.Right, keep.Top});
    if (fill.Left < keep.Left) picture.FillRect(plat::Rect{fill.Left, keep.Top, keep.Left, keep.Bottom});
    if (keep.Right < fill.Right) picture.FillRect(plat::Rect{keep.Right, keep.Top, fill.Right, keep.Bottom});
    if (keep.Bottom < fill.Bottom) picture.FillRect(plat::Rect{fill.Left, keep.Bottom, fill.Right, fill.Bottom});
}

}  // namespace

TthrScrSrv::TthrScrSrv(TfrmScrSrv& window, const settings::Source& settings)
    : plat::Thread(true),
      ScreenClientHeight(window.ClientHeight()),
      FPause([this](std::int32_t ms) { Pause(ms); }),
      FWindow(window) {
    LfsrRandomize();

    const settings::Values stored = settings();

    FFormationSetting = stored.Formation;
    if (IsPreview) {
        FormationCount = 1;
    } else {
        FFormationSetting = settings::ClampFormation(FFormationSetting);
        if (!FWindow.FTallScreen && FFormationSetting > 2) FFormationSetting /= 2;
        FormationCount = FFormationSetting;
    }

    FMaxSpeed = settings::ClampAddition(stored.MaxSpeed);
    for (std::int32_t i = 0; i < FormationCount; ++i) At(FSpeeds, i) = RandomSpeed();

    FTrainMask = stored.TrainMask;
    if (FTrainMask == 0) return;

    for (std::int32_t j = 0; j < FormationCount; ++j) {
        // The window owns the strip from here on and frees it; nothing to undo on failure.
        auto* strip = new plat::Image(&FWindow);
        FWindow.FStrips.push_back(strip);
        strip->SetParent(&FWindow);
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

    // A window without width (a preview host can be 0 pixels wide) has nowhere to place a train:
    // it stays black, as after a failed load, rather than failing its start on a draw from 0..-1.
    if (FWindow.ClientWidth() <= 0) {
        FTrainMask = 0;
        return;
    }
    for (std::int32_t m = 0; m < FormationCount; ++m) {
        const std::int32_t w = FWindow.ClientWidth();
        TPoint& position = At(Positions, m);
        position.X = LfsrRandom(w);
        position.Y = 0;
        At(Directions, m) = LfsrRandom(2) == 0 ? -1 : 1;
        plat::Image& strip = StripOf(FWindow, m);
        strip.SetWidth(w);
        strip.Picture().SetWidth(strip.Width());
        strip.SetHeight(SpriteOf(FBitmaps, m).Height());
        strip.Picture().SetHeight(strip.Height());
        strip.SetLeft(0);
        At(LaneTops, m) = ChooseLaneTop(m);
        strip.Picture().brush = plat::Brush{plat::BrushStyle::Solid, plat::kBlack};
        strip.Picture().FillRect(plat::Rect{0, 0, strip.Width(), strip.Height()});
        At(FDrawn, m) = plat::Rect{0, 0, strip.Width(), strip.Height()};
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
    // A window exactly one sprite high has one lane, at the top; there is nothing to draw.
    if (range == 0) return 0;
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
    while (!StopRequested() && FTrainMask != 0) {
        WaitWhileHeld();
        if (StopRequested()) break;
        FPause(kStepPeriod);
        if (StopRequested()) break;
        // A pause that began during the sleep: back to waiting, and a whole period after it.
        if (Paused()) continue;
        Step();
    }
}

void TthrScrSrv::Step() {
    // One hand-off per step rather than one per train: the worker waits through the draws
    // anyway, and each hand-off wakes the main thread once more. The turn-backs go with the
    // draws so that formations are still handled one after the other.
    Synchronize([this] {
        // Paused between the worker's look and this hand-off: the main thread's word counts.
        if (Paused()) return;
        FStepCount.fetch_add(1, std::memory_order_acq_rel);
        try {
            for (DrawIndex = 0; DrawIndex < FormationCount; DrawIndex = Add(DrawIndex, 1)) {
                TurnBackIfOut(DrawIndex);
                DrawFormation();
            }
        } catch (const std::exception& e) {
            if (FOnStepFailed) FOnStepFailed(e);
            throw;
        }
    });
}

void TthrScrSrv::TurnBackIfOut(std::int32_t i) {
    TPoint& position = At(Positions, i);
    const std::int32_t leftLimit = Neg(Add(SpriteOf(FBitmaps, i).Width(), TurnBackMargin));
    if (position.X < leftLimit) {
        LoadRandomTrain(i);
        position.X = Neg(Add(SpriteOf(FBitmaps, i).Width(), TurnBackMargin));
        At(Directions, i) = 1;
        At(LaneTops, i) = ChooseLaneTop(i);
        At(FSpeeds, i) = RandomSpeed();
    } else if (position.X > Add(FWindow.ClientWidth(), TurnBackMargin)) {
        LoadRandomTrain(i);
        At(Directions, i) = -1;
        At(LaneTops, i) = ChooseLaneTop(i);
        At(FSpeeds, i) = RandomSpeed();
    }
}

void TthrScrSrv::DrawFormation() {
    const std::int32_t i = DrawIndex;
    plat::Image& strip = StripOf(FWindow, i);
    strip.SetTop(At(LaneTops, i));
    plat::Bitmap& picture = strip.Picture();
    const plat::Bitmap& sprite = SpriteOf(FBitmaps, i);
    TPoint& position = At(Positions, i);
    // The strip is black but where the last draw put a sprite: clearing that part is clearing
    // the strip, at a fraction of the bytes on a wide screen.
    const plat::Rect cover = SpriteCover(picture, position.X, position.Y, sprite);
    ClearAround(picture, plat::Intersect(At(FDrawn, i), plat::Rect{0, 0, strip.Width(), strip.Height()}), cover);
    picture.CopyFrom(position.X, position.Y, sprite);
    At(FDrawn, i) = cover;
    strip.Repaint();
    position.X = Add(position.X, Mul(At(FSpeeds, i), At(Directions, i)));
}
