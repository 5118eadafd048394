/*
 * Pairs command lines with what they must lead to: a good case holds the count, speed and mask
 * that result, a bad case a piece of the refusal text. Together the tables fix one set of rules.
 * Numbers out of range are clamped, speed to 10 to 300 and count to 1 to 4, while text that is no
 * whole number is refused. A later option replaces an earlier one, but the -no- switches are taken
 * off the mask wherever they stand. At least one series with trains must remain, except beside
 * -help.
 */
#pragma once
// The Linux programs' settings options as tables both programs' tests run: what each command
// line gives, and the command lines refused with the word their one-line reason must hold.
// Only options both programs take; each program tests its own window options itself.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace hackcases {

// The expected values stand in the order count, speed, mask, though many of the lines name the
// speed first. "tuv" sets bits 14, 15 and 16: 0x4000 + 0x8000 + 0x10000 = 0x1C000. GoogleTest
// finds PrintTo by its argument's type and so prints the case's name.
struct GoodCase {
    const char* Name;
    std::vector<std::string> Args;
    std::int32_t Count;
    std::int32_t Speed;
    std::int32_t Mask;
    friend void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.Name; }
};

// Series bits by letter: A=0 B=1 C=2 D=3 (E=4 has no trains) F=5 ... J=8 ... S=13 T=14 V=16.
inline const std::vector<GoodCase> kGoodCases = {
    {"defaults", {}, 1, 100, 0x1FFEF},
    {"in range", {"-speed", "250", "-count", "3"}, 3, 250, 0x1FFEF},
    {"two dashes", {"--speed", "20", "--count", "2"}, 2, 20, 0x1FFEF},
    {"below the limits", {"-speed", "9", "-count", "0"}, 1, 10, 0x1FFEF},
    {"above the limits", {"-speed", "301", "-count", "5"}, 4, 300, 0x1FFEF},
    {"negative", {"-speed", "-40", "-count", "-1"}, 1, 10, 0x1FFEF},
    {"beyond 32 bits", {"-speed", "99999999999", "-count", "-99999999999"}, 1, 300, 0x1FFEF},
    {"last one wins", {"-count", "2", "-count", "4"}, 4, 100, 0x1FFEF},
    {"series letters", {"-series", "ABCJ"}, 1, 100, 0x00107},
    {"letters in any case", {"-series", "tuv"}, 1, 100, 0x1C000},
    {"the settings file's mask", {"-series", "16384"}, 1, 100, 0x04000},
    {"a hex mask", {"-series", "$1FFEF"}, 1, 100, 0x1FFEF},
    {"every series bit, E's too", {"-series", "131071"}, 1, 100, 0x1FFFF},
    {"one check box off", {"-no-a"}, 1, 100, 0x1FFEE},
    {"check boxes off", {"--no-s", "-no-T", "-no-v"}, 1, 100, 0x09FEF},
    {"a switch wins over a later -series", {"-no-j", "-series", "AJ"}, 1, 100, 0x00001},
    {"all but one dropped", {"-series", "AB", "-no-a"}, 1, 100, 0x00002},
    {"help with settings that run nothing", {"-help", "-series", "0"}, 1, 100, 0},
};

// There are no expected settings here, since a refused line yields none.
struct BadCase {
    const char* Name;
    std::vector<std::string> Args;
    const char* Reason;  // a part of the one-line reason
    friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.Name; }
};

// 131071 is the highest mask accepted, bits 0 to 16; 131072 is bit 17 and refused, and 16 is E's
// bit alone, which leaves nothing to run. The "every series dropped" line needs a switch for each
// of the 16 series with trains: leave one out and the line becomes valid.
inline const std::vector<BadCase> kBadCases = {
    {"unknown option", {"-bogus"}, "unknown option \"-bogus\""},
    {"no dash", {"speed"}, "unexpected argument \"speed\""},
    {"a dash alone", {"-"}, "unexpected argument \"-\""},
    {"missing value", {"-speed"}, "-speed needs a value"},
    {"a word for a number", {"-speed", "fast"}, "-speed needs a whole number, not \"fast\""},
    {"a number with a unit", {"-speed", "12px"}, "whole number"},
    {"an empty number", {"-count", ""}, "-count needs a whole number"},
    {"a fraction", {"-count", "1.5"}, "whole number"},
    {"a hex number for a count", {"-count", "0x2"}, "whole number"},
    {"empty series", {"-series", ""}, "-series needs series letters"},
    {"an unknown letter", {"-series", "AXZ"}, "no series with trains is called \"X\""},
    {"the letter without trains", {"-series", "E"}, "called \"E\""},
    {"mask 0", {"-series", "0"}, "-series 0 names no series with trains"},
    {"a mask of the series without trains", {"-series", "16"}, "-series 16 names no series with trains"},
    {"a mask beyond the series", {"-series", "131072"}, "has bits beyond the 17 series"},
    {"every bit set", {"-series", "-1"}, "has bits beyond the 17 series"},
    {"a hex mask beyond the series", {"-series", "$FFFFFFFF"}, "has bits beyond"},
    {"every series dropped",
     {"-no-a", "-no-b", "-no-c", "-no-d", "-no-f", "-no-g", "-no-h", "-no-j", "-no-l", "-no-n", "-no-p",
      "-no-q", "-no-s", "-no-t", "-no-u", "-no-v"},
     "drop every series"},
    {"the chosen series dropped", {"-series", "st", "-no-s", "-no-t"}, "drop every series"},
    {"a switch for the series without trains", {"-no-e"}, "unknown option \"-no-e\""},
    {"a switch without a letter", {"-no-"}, "unknown option"},
    {"a switch with two letters", {"-no-ab"}, "unknown option"},
};

}  // namespace hackcases
