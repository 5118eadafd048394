// One motion step of four formations against what a step would cost if it cleared each whole
// strip before copying its sprite, and against the floor of that with bare memset and memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/RandLib.h"
#include "engine/UthrScrSrv.h"
#include "platform/Image.h"
#include "platform/RunMode.h"
#include "platform/Thread.h"
#include "ui/UfrmScrSrv.h"

namespace {

constexpr std::int32_t kHeight = 52;
constexpr std::int32_t kSpriteWidths[MaxFormations] = {1323, 947, 1511, 759};

std::int64_t PixelsPerStep(std::int32_t stripWidth) {
    std::int64_t pixels = 0;
    for (const std::int32_t w : kSpriteWidths)
        pixels += std::int64_t{stripWidth} * kHeight + std::int64_t{w} * kHeight;
    return pixels;
}

// A saver window and an engine with four formations on strips `width` wide. The settings name
// no train, so the engine sets nothing up itself; the formations are placed by hand.
class Scene {
public:
    explicit Scene(std::int32_t width) {
        plat::MarkMainThread();
        IsPreview = false;
        form_ = std::make_unique<TfrmScrSrv>();
        form_->SetClientSize(width, 1080);
        form_->FTallScreen = true;
        engine_ = std::make_unique<TthrScrSrv>(*form_, settings::FixedSource(settings::Values{4, 100, 0}));
        for (std::int32_t i = 0; i < MaxFormations; ++i) {
            auto* strip = new plat::Image(form_.get());
            form_->FStrips.push_back(strip);
            strip->SetBounds(0, 0, width, kHeight);
            strip->Picture().SetSize(width, kHeight);
            strip->Picture().brush = plat::Brush{plat::BrushStyle::Solid, plat::kBlack};
            auto sprite = std::make_unique<plat::Bitmap>(kSpriteWidths[i], kHeight);
            for (std::size_t p = 0; p < sprite->Pixels().size(); ++p) {
                sprite->Pixels()[p] = static_cast<plat::Pixel>(p * 2654435761u) & 0xFFFFFF;
            }
            engine_->FBitmaps[static_cast<std::size_t>(i)] = std::move(sprite);
            engine_->FSpeeds[static_cast<std::size_t>(i)] = 55;  // a typical speed at the default maximum
            engine_->Positions[static_cast<std::size_t>(i)] = TPoint{100 * (i + 1), 0};
            engine_->Directions[static_cast<std::size_t>(i)] = i % 2 == 0 ? 1 : -1;
            engine_->LaneTops[static_cast<std::size_t>(i)] = 60 * (i + 1) * 2;
        }
        engine_->FormationCount = MaxFormations;
    }
    ~Scene() {
        engine_.reset();
        form_.reset();
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    TthrScrSrv& Engine() { return *engine_; }

private:
    std::unique_ptr<TfrmScrSrv> form_;
    std::unique_ptr<TthrScrSrv> engine_;
};

void BM_EngineStep(benchmark::State& state) {
    const auto width = static_cast<std::int32_t>(state.range(0));
    Scene scene(width);
    for (auto _ : state) {
        scene.Engine().Step();
        // Back and forth, so that every step moves each train and none ever turns back.
        for (auto& d : scene.Engine().Directions) d = -d;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * PixelsPerStep(width) * 4);
}

// What a step would cost with a full clear before each copy, through the same bitmap code.
void BM_FillThenCopy(benchmark::State& state) {
    const auto width = static_cast<std::int32_t>(state.range(0));
    std::vector<plat::Bitmap> strips(MaxFormations, plat::Bitmap(width, kHeight));
    std::vector<plat::Bitmap> sprites;
    for (const std::int32_t w : kSpriteWidths) sprites.emplace_back(w, kHeight);
    for (auto _ : state) {
        for (std::size_t i = 0; i < MaxFormations; ++i) {
            strips[i].brush = plat::Brush{plat::BrushStyle::Solid, plat::kBlack};
            strips[i].FillRect(plat::Rect{0, 0, width, kHeight});
            strips[i].CopyFrom(100 * static_cast<std::int32_t>(i + 1), 0, sprites[i]);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * PixelsPerStep(width) * 4);
}

// The floor: one memset of every strip and one memcpy of every sprite.
void BM_Floor(benchmark::State& state) {
    const auto width = static_cast<std::size_t>(state.range(0));
    std::vector<std::vector<plat::Pixel>> strips(MaxFormations, std::vector<plat::Pixel>(width * kHeight));
    std::vector<std::vector<plat::Pixel>> sprites;
    for (const std::int32_t w : kSpriteWidths)
        sprites.emplace_back(static_cast<std::size_t>(w) * kHeight, 1u);
    for (auto _ : state) {
        for (std::size_t i = 0; i < MaxFormations; ++i) {
            std::memset(strips[i].data(), 0, strips[i].size() * sizeof(plat::Pixel));
            std::memcpy(strips[i].data(), sprites[i].data(), sprites[i].size() * sizeof(plat::Pixel));
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * PixelsPerStep(static_cast<std::int32_t>(width)) * 4);
}

BENCHMARK(BM_EngineStep)->Arg(1920)->Arg(3840);
BENCHMARK(BM_FillThenCopy)->Arg(1920)->Arg(3840);
BENCHMARK(BM_Floor)->Arg(1920)->Arg(3840);

}  // namespace
