#pragma once
// The catalogue of train series: mask bits, sprite counts and check-box captions, the list
// of enabled series built from a train mask, and the random choice and loading of a sprite.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Bitmap.h"

inline constexpr std::int32_t SeriesTotal = 17;

inline constexpr std::array<std::int32_t, SeriesTotal> SeriesBits = {
    1 << 0, 1 << 1,  1 << 2,  1 << 3,  1 << 4,  1 << 5,  1 << 6,  1 << 7, 1 << 8,
    1 << 9, 1 << 10, 1 << 11, 1 << 12, 1 << 13, 1 << 14, 1 << 15, 1 << 16};

inline constexpr std::array<std::int32_t, SeriesTotal> SeriesVariants = {2, 2, 3, 3, 0, 2, 3, 2, 3,
                                                                         3, 3, 3, 2, 1, 1, 1, 1};

// Captions of the settings dialog's check boxes, in series order.
inline constexpr std::array<std::string_view, SeriesTotal> SeriesCaptions = {
    "A系", "B系", "C系", "D系", "E系", "F系",      "G系",      "H系",     "J系",
    "L系", "N系", "P系", "Q系", "S系", "支線 T型", "支線 U型", "支線 V系"};

// The one message of the program's own: a sprite resource could not be loaded.
inline constexpr const char* MissingImageMessage = "存在しない画像が指定されました。";

struct SeriesEntry {
    std::int32_t Series = 0;
    std::int32_t VariantCount = 0;
    friend bool operator==(const SeriesEntry&, const SeriesEntry&) = default;
};

// One entry per series whose bit is set and that has sprites, in ascending order; bits 17..31
// select nothing. A mask naming no such series gives an empty list, whose draw fails.
[[nodiscard]] std::vector<SeriesEntry> BuildSeriesList(std::int32_t trainMask);

// "m" + series + "_" + variant, each at least two digits ("m06_02").
[[nodiscard]] std::string SpriteName(std::int32_t series, std::int32_t variant);

struct SpriteChoice {
    std::int32_t Series = 0;
    std::int32_t Variant = 0;
};

// The two draws: an entry among the first count of the list, then one of its variants.
// A count or variant count of 0 raises plat::EDivByZero; an entry outside the list raises
// plat::ERangeError.
[[nodiscard]] SpriteChoice DrawSprite(const std::vector<SeriesEntry>& list, std::int32_t count);

// DrawSprite, then the sprite resource loaded into `into`. A failing draw passes its
// exception on; a failing load raises plat::Exception(MissingImageMessage) and leaves
// `into` as it was.
void LoadRandomSprite(const std::vector<SeriesEntry>& list, std::int32_t count, plat::Bitmap& into);
