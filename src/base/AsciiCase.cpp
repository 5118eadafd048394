/*
 * Applies the header's per-character ASCII mapping to whole strings, either building an uppercased
 * copy or comparing two views without allocating.
 */
#include "base/AsciiCase.h"

#include <algorithm>

namespace plat {

std::string UpperAscii(std::string_view s) {
    std::string upper(s);
    for (char& c : upper) c = UpperAscii(c);
    return upper;
}

bool EqualNoCaseAscii(std::string_view a, std::string_view b) noexcept {
    return std::ranges::equal(a, b, [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}

}  // namespace plat
