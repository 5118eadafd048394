#pragma once
// Letter case of ASCII only, for the names the program compares without case (command-line
// switches, settings sections and keys, resource names): bytes outside A-Z and a-z, UTF-8
// included, are left alone whatever the locale.
#include <string>
#include <string_view>

namespace plat {

[[nodiscard]] constexpr char UpperAscii(char c) noexcept {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

[[nodiscard]] std::string UpperAscii(std::string_view s);

[[nodiscard]] bool EqualNoCaseAscii(std::string_view a, std::string_view b) noexcept;

}  // namespace plat
