/*
 * Parses text in one left-to-right pass: blanks, a sign, then a hex or a decimal branch, which
 * must consume everything that is left. TryStrToInt does all the parsing and reports failure as an
 * empty optional. The other two conversions wrap it and turn that failure into a default or an
 * exception.
 */
#include "base/StrictInt.h"

#include <cstddef>
#include <string>

#include "base/Errors.h"

namespace plat {
namespace {

// Eight digits of four bits fill the 32-bit pattern exactly, so the shifts never push a bit out.
// Leading zeros count towards the limit.
constexpr std::size_t kMaxHexDigits = 8;

int HexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Length of the hex prefix at the start of s, or 0 when there is none.
std::size_t HexPrefixLength(std::string_view s) noexcept {
    if (s.empty()) return 0;
    if (s[0] == '$' || s[0] == 'x' || s[0] == 'X') return 1;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return 2;
    return 0;
}

}  // namespace

std::optional<std::int32_t> TryStrToInt(std::string_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    bool signed_ = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        signed_ = true;
        ++i;
    }
    std::string_view rest = text.substr(i);
    // Empty text, blanks alone and a lone sign all end here.
    if (rest.empty()) return std::nullopt;

    if (const std::size_t prefix = HexPrefixLength(rest); prefix != 0) {
        const std::string_view digits = rest.substr(prefix);
        if (digits.empty() || digits.size() > kMaxHexDigits) return std::nullopt;
        std::uint32_t pattern = 0;
        for (const char c : digits) {
            const int v = HexValue(c);
            if (v < 0) return std::nullopt;
            pattern = (pattern << 4) | static_cast<std::uint32_t>(v);
        }
        if (!signed_) return static_cast<std::int32_t>(pattern);  // two's complement reinterpretation
        constexpr std::uint32_t kMinMagnitude = 0x80000000u;
        if (negative) {
            if (pattern > kMinMagnitude) return std::nullopt;
            // Unsigned subtraction wraps to the two's complement: for "-$10", 0 - 0x10 gives
            // 0xFFFFFFF0, which reads as -16.
            return static_cast<std::int32_t>(0u - pattern);
        }
        if (pattern >= kMinMagnitude) return std::nullopt;
        return static_cast<std::int32_t>(pattern);
    }

    // Accumulate as a negative number so that the lowest value needs no special case.
    std::int64_t value = 0;
    for (const char c : rest) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 - (c - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        if (value < INT32_MIN) return std::nullopt;
    }
    if (!negative) {
        value = -value;
        // Only 2147483648 fails here: its negative passed the check in the loop, but the positive
        // value does not fit.
        if (value > INT32_MAX) return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t def) noexcept {
    return TryStrToInt(text).value_or(def);
}

std::int32_t StrToInt(std::string_view text) {
    if (const auto v = TryStrToInt(text)) return *v;
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

}  // namespace plat
