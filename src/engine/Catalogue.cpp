/*
 * Turns a train mask into a list of series, then loads a random sprite from it. Entries carry
 * their variant counts, so drawing needs only the list. The drawn pair forms the resource name.
 */
#include "engine/Catalogue.h"

#include <cstdio>

#include "engine/RandLib.h"
#include "base/Checked.h"
#include "base/Errors.h"

std::vector<SeriesEntry> BuildSeriesList(std::int32_t trainMask) {
    std::vector<SeriesEntry> list;
    for (std::int32_t k = 0; k < SeriesTotal; ++k) {
        const std::int32_t variants = plat::checked::At(SeriesVariants, k);
        // A series without sprites could only fail its draw, at a turn-back ending the animation.
        if ((trainMask & plat::checked::At(SeriesBits, k)) != 0 && variants > 0) {
            // Mask 19 sets bits 0, 1 and 4 but gives {0, 2} and {1, 2}, because series 4 has no
            // variants.
            list.push_back(SeriesEntry{k, variants});
        }
    }
    return list;
}

std::string SpriteName(std::int32_t series, std::int32_t variant) {
    char buffer[32];
    const int n = std::snprintf(buffer, sizeof buffer, "m%.2d_%.2d", static_cast<int>(series),
                                static_cast<int>(variant));
    // Two integers of up to 11 characters make at most 24 in all, so n stays within the buffer.
    return std::string(buffer, static_cast<std::size_t>(n));
}

SpriteChoice DrawSprite(const std::vector<SeriesEntry>& list, std::int32_t count) {
    const std::int32_t e = LfsrRandom(count);
    const SeriesEntry& entry = plat::checked::At(list, e);
    // Needs the entry drawn first, whose variant count is the range.
    const std::int32_t v = LfsrRandom(entry.VariantCount);
    return SpriteChoice{entry.Series, v};
}

void LoadRandomSprite(const std::vector<SeriesEntry>& list, std::int32_t count, plat::Bitmap& into) {
    const SpriteChoice choice = DrawSprite(list, count);
    const std::string name = SpriteName(choice.Series, choice.Variant);
    try {
        into.LoadFromResourceName(name);
    } catch (const plat::Exception&) {
        throw plat::Exception(MissingImageMessage);
    }
}
