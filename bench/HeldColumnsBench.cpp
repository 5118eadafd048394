// The comparison the Wayland half makes on every step of a strip: whether the picture is what
// the buffer the compositor holds already shows. A train that only moved compares whole.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/ContentColumns.h"
#include "platform/HeldColumns.h"
#include "platform/PixelScale.h"

namespace {

constexpr std::int32_t kHeight = 52;

void BM_FindHeldColumns(benchmark::State& state) {
    const auto k = static_cast<std::int32_t>(state.range(0));
    const auto padding = static_cast<plat::Pixel>(state.range(1));
    plat::Bitmap sprite(1323, 44);
    sprite.FillRect(plat::Rect{8, 6, 1323 - 8, 44}, plat::Rgb(200, 60, 40));
    plat::Bitmap strip(1920, kHeight);
    strip.FillRect(plat::Rect{0, 0, 1920, kHeight}, plat::kBlack);
    strip.CopyFrom(300, 4, sprite);
    const plat::ColumnSpan span = plat::ContentColumns(strip, 1920, kHeight);
    const std::int32_t width = span.Right - span.Left;
    std::vector<plat::Pixel> buffer(static_cast<std::size_t>(width) * static_cast<std::size_t>(k * k * kHeight));
    plat::ScaleInto(strip, k, plat::Rect{span.Left * k, 0, span.Right * k, kHeight * k}, buffer.data(),
                    static_cast<std::size_t>(width * k), padding);
    const plat::HeldColumns held{buffer.data(), width, kHeight, k, 0, width, padding};
    for (auto _ : state) benchmark::DoNotOptimize(plat::FindHeldColumns(held, strip, span, kHeight, k));
}

BENCHMARK(BM_FindHeldColumns)
    ->ArgNames({"k", "padding"})
    ->Args({1, 0})
    ->Args({1, 0xFF000000})
    ->Args({2, 0})
    ->Args({2, 0xFF000000});

}  // namespace
