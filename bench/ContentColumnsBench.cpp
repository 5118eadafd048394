// The scan the Linux halves make of every strip they send: a train inside the strip, a train
// at its left edge, and a strip with no train at all.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/Bitmap.h"
#include "platform/ContentColumns.h"

namespace {

constexpr std::int32_t kHeight = 52;

// A strip `width` wide with a 1323-pixel sprite copied to it from `left` on, as the engine
// draws one: the sprite's first rows and its ends are black; left < 0: no train.
plat::Bitmap Strip(std::int32_t width, std::int32_t left) {
    plat::Bitmap sprite(1323, 44);
    sprite.FillRect(plat::Rect{8, 6, 1323 - 8, 44}, plat::Rgb(200, 60, 40));
    plat::Bitmap strip(width, kHeight);
    strip.FillRect(plat::Rect{0, 0, width, kHeight}, plat::kBlack);
    if (left >= 0) strip.CopyFrom(left, 4, sprite);
    return strip;
}

void BM_ContentColumns(benchmark::State& state) {
    const auto width = static_cast<std::int32_t>(state.range(0));
    const plat::Bitmap strip = Strip(width, static_cast<std::int32_t>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(plat::ContentColumns(strip, width, kHeight));
}

BENCHMARK(BM_ContentColumns)->ArgNames({"width", "train"})->Args({1920, 300})->Args({1920, 0})->Args({1920, -1})->Args({3840, -1});

}  // namespace
