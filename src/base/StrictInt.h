#pragma once
// The strict string-to-integer conversion shared by the settings file, the dialog's edits and
// the preview handle on the command line. The whole text must form the number:
//
//   [blanks] [+|-] ( decimal digits | ("$"|"x"|"X"|"0x"|"0X") 1..8 hex digits )
//
// Blanks are spaces and tabs, and only leading ones are allowed. A decimal number must fit the
// signed 32-bit range. Unsigned hex is a 32-bit pattern, so "$FFFFFFFF" is -1; after a sign
// the hex digits are a magnitude instead ("-$10" is -16, "-$80000000" the lowest value, and
// anything whose negation would not fit fails), because negating a reinterpreted pattern
// ("-$FFFFFFFF" = 1) would surprise anyone reading the file.
#include <cstdint>
#include <optional>
#include <string_view>

namespace plat {

[[nodiscard]] std::optional<std::int32_t> TryStrToInt(std::string_view text) noexcept;

[[nodiscard]] std::int32_t StrToIntDef(std::string_view text, std::int32_t def) noexcept;

// Raises EConvertError naming the text when it is not a valid integer.
[[nodiscard]] std::int32_t StrToInt(std::string_view text);

}  // namespace plat
