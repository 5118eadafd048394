// libFuzzer target for the settings file: parse, read, write, save and parse again. The saved
// form must be a fixed point, keep every readable value, and take the writer's values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/StrictInt.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"

namespace {

using settings::IniFile;

// Parses the input as a settings file, notes what a reader gets for every key, and checks that
// saving and parsing again changes nothing. It then writes three integers derived from the input,
// saves and parses once more, and checks that the new values arrived and that the other keys read
// as they did. A failed Check traps and ends the process, so the code after one may rely on its
// condition.
void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// Every (section, key) that a reader can reach, with the value it reads.
std::vector<std::pair<std::pair<std::string, std::string>, std::string>> Readable(const IniFile& ini) {
    std::vector<std::pair<std::pair<std::string, std::string>, std::string>> out;
    for (const auto& s : ini.Sections()) {
        for (const auto& l : s.Lines) {
            // A line without a value gives a reader nothing to find, so it isn't listed.
            if (!l.HasValue) continue;
            // Looked up by name instead of taken from the line: when a key occurs twice, both
            // entries hold what a reader really gets.
            const auto v = ini.ReadString(s.Name, l.Name);
            Check(v.has_value());
            out.push_back({{s.Name, l.Name}, *v});
        }
    }
    return out;
}

bool EqualFold(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds only A to Z, whatever the locale; all other bytes must match exactly.
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

void CheckSameContent(const IniFile& a, const IniFile& b) {
    Check(a.Sections().size() == b.Sections().size());
    for (std::size_t i = 0; i < a.Sections().size(); ++i) {
        const auto& sa = a.Sections()[i];
        const auto& sb = b.Sections()[i];
        // The line counts must agree before the inner loop indexes both lists with one j.
        Check(sa.Name == sb.Name && sa.Lines.size() == sb.Lines.size());
        for (std::size_t j = 0; j < sa.Lines.size(); ++j) {
            Check(sa.Lines[j].Name == sb.Lines[j].Name);
            Check(sa.Lines[j].Value == sb.Lines[j].Value);
            Check(sa.Lines[j].HasValue == sb.Lines[j].HasValue);
        }
    }
}

void CheckSavedForm(std::string_view saved) {
    // CR LF only, never a bare CR or LF, and the file ends with an empty line.
    for (std::size_t i = 0; i < saved.size(); ++i) {
        // The bounds tests come first, so a CR as the last byte fails the check instead of reading
        // past the end.
        if (saved[i] == '\r') Check(i + 1 < saved.size() && saved[i + 1] == '\n');
        if (saved[i] == '\n') Check(i > 0 && saved[i - 1] == '\r');
    }
    Check(saved.empty() || saved.ends_with("\r\n\r\n"));
}

void CheckIntegerGrammar(std::string_view text) {
    const auto v = plat::TryStrToInt(text);
    if (v) {
        // Decimal text of the value reads back as the value.
        Check(plat::TryStrToInt(std::to_string(*v)) == v);
    }
    // Against the C library for plain decimal input.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    // The sign is skipped only for the digit test, while i stays in front of it: for " -12" i is
    // 1, rest is "12" and strtoll gets "-12".
    std::size_t digits = i;
    if (digits < text.size() && (text[digits] == '+' || text[digits] == '-')) ++digits;
    const std::string_view rest = text.substr(digits);
    // A lone sign leaves rest empty, and 15 digits always fit a long long, so the reference itself
    // can't overflow.
    if (rest.empty() || rest.size() > 15) return;
    for (const char c : rest) {
        if (c < '0' || c > '9') return;
    }
    const long long ref = std::strtoll(std::string(text.substr(i)).c_str(), nullptr, 10);
    // "2147483648" is one above the 32-bit maximum, so the parser must refuse it, not wrap or
    // clamp it.
    if (ref < INT32_MIN || ref > INT32_MAX) {
        Check(!v);
    } else {
        // An empty v compares unequal to any number, so a refusal of in-range text fails here too.
        Check(v == static_cast<std::int32_t>(ref));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    IniFile ini = IniFile::Parse(text);
    // Holds copies of the strings, so the later writes to ini leave them untouched.
    const auto before = Readable(ini);
    for (const auto& [where, value] : before) {
        CheckIntegerGrammar(value);
        // Both sides get the same default, so they must also agree on text that isn't an integer.
        Check(ini.ReadInteger(where.first, where.second, 12345) == plat::StrToIntDef(value, 12345));
    }

    const std::string saved = ini.Serialise();
    CheckSavedForm(saved);
    const IniFile reparsed = IniFile::Parse(saved);
    CheckSameContent(ini, reparsed);
    Check(reparsed.Serialise() == saved);

    // The dialog's write pass, with values taken from the input.
    std::uint32_t seed = 2166136261u;
    // An FNV-1a hash over all bytes: the written values vary with the input, yet a given input
    // always repeats them.
    for (const char c : text) seed = (seed ^ static_cast<unsigned char>(c)) * 16777619u;
    const auto value = static_cast<std::int32_t>(seed);
    const std::size_t sectionsBefore = ini.Sections().size();
    ini.WriteInteger(settings::kSectionMain, settings::kKeyAddition, value);
    ini.WriteInteger(settings::kSectionMain, settings::kKeyFormation, -value);
    ini.WriteInteger(settings::kSectionMareto, settings::kKeyTrain, value & settings::kWritableTrainMask);
    // The three writes name only two sections, so at most two can be new.
    Check(ini.Sections().size() <= sectionsBefore + 2);

    const std::string written = ini.Serialise();
    CheckSavedForm(written);
    const IniFile after = IniFile::Parse(written);
    CheckSameContent(ini, after);
    // These lookups spell the names in lower, upper and mixed case, so they succeed only if names
    // match regardless of case.
    Check(after.ReadInteger("scrsrv_main", "addition", 0) == value);
    Check(after.ReadInteger("SCRSRV_MAIN", "FORMATION", 0) == -value);
    Check(after.ReadInteger("Scrsrv_Mareto", "Train", -1) == (value & settings::kWritableTrainMask));
    // Everything else reads as before.
    for (const auto& [where, old] : before) {
        const auto& [section, key] = where;
        // Folded as well, because the input may hold the written keys in another spelling, and
        // those entries rightly change.
        const bool main = EqualFold(section, settings::kSectionMain) &&
                          (EqualFold(key, settings::kKeyAddition) || EqualFold(key, settings::kKeyFormation));
        const bool mareto =
            EqualFold(section, settings::kSectionMareto) && EqualFold(key, settings::kKeyTrain);
        if (!main && !mareto) Check(after.ReadString(section, key) == old);
    }
    return 0;
}
