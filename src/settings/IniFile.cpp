/*
 * Turns INI text into an ordered list of sections and lines, answers lookups by linear search, and
 * turns the list back into text. File content enters through Parse, also when the constructor
 * loads a file. Reads go through FindKey and WriteInteger goes through WriteString, and both ends
 * use the same two search helpers, so a read finds the line that a write changed. Changes stay in
 * memory until UpdateFile is called.
 */
#include "settings/IniFile.h"

#include <algorithm>
#include <utility>

#include "base/AsciiCase.h"
#include "platform/FileIO.h"
#include "base/StrictInt.h"

namespace settings {
namespace {

bool IsBlank(char c) noexcept {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) noexcept {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// A template so that the const reads get const iterators, while Parse and WriteString get
// iterators they can change the section through.
template <class Sections>
auto FindSection(Sections& sections, std::string_view name) {
    return std::ranges::find_if(sections,
                                [&](const auto& s) { return plat::EqualNoCaseAscii(s.Name, name); });
}

// Looks only at lines with "=", so a bare line "Train" is not taken for the key Train.
template <class Lines>
auto FindLine(Lines& lines, std::string_view key) {
    return std::ranges::find_if(
        lines, [&](const auto& l) { return l.HasValue && plat::EqualNoCaseAscii(l.Name, key); });
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {
    // Takes over the sections alone, because the object that Parse returns has an empty path and
    // assigning it whole would lose path_.
    if (const auto text = plat::ReadFileIfExists(path_)) sections_ = Parse(*text).sections_;
}

IniFile IniFile::Parse(std::string_view text) {
    IniFile ini;
    Section* current = nullptr;
    // Editors that save UTF-8 put a byte-order mark first; it must not hide the first section.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        if (end == std::string_view::npos) {
            text = {};
        } else {
            // CR LF counts as one line end, and a lone CR or LF also ends a line. For "a\r\nb" end
            // is 1, so 3 characters are removed and "b" is left.
            const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
            text.remove_prefix(end + (crlf ? 2 : 1));
        }

        line = Trim(line);
        if (line.empty() || line.front() == ';') continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            const std::string_view name = Trim(line.substr(1, line.size() - 2));
            auto it = FindSection(ini.sections_, name);
            if (it == ini.sections_.end()) {
                ini.sections_.push_back(Section{std::string(name), {}});
                // The push_back may have moved every section, so the pointer is taken again from
                // the new element; no older pointer is used after this.
                current = &ini.sections_.back();
            } else {
                current = &*it;
            }
            continue;
        }
        if (current == nullptr) continue;
        // Splits at the first "=", so "a = b=c" gives the key "a" and the value "b=c".
        if (const std::size_t eq = line.find('='); eq != std::string_view::npos) {
            current->Lines.push_back(
                Line{std::string(Trim(line.substr(0, eq))), std::string(Trim(line.substr(eq + 1))), true});
        } else {
            current->Lines.push_back(Line{std::string(line), {}, false});
        }
    }
    return ini;
}

std::string IniFile::Serialise() const {
    std::string out;
    for (const Section& s : sections_) {
        out += '[';
        out += s.Name;
        out += "]\r\n";
        for (const Line& l : s.Lines) {
            out += l.Name;
            // Keeps a key with an empty value, "Key=", distinct from a bare line "Key".
            if (l.HasValue) {
                out += '=';
                out += l.Value;
            }
            out += "\r\n";
        }
        out += "\r\n";
    }
    return out;
}

// The pointer leads into sections_ and holds only until the next write, which may move the lines.
const IniFile::Line* IniFile::FindKey(std::string_view section, std::string_view key) const {
    const auto s = FindSection(sections_, section);
    if (s == sections_.end()) return nullptr;
    const auto l = FindLine(s->Lines, key);
    return l == s->Lines.end() ? nullptr : &*l;
}

std::optional<std::string> IniFile::ReadString(std::string_view section, std::string_view key) const {
    if (const Line* l = FindKey(section, key)) return l->Value;
    return std::nullopt;
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const {
    const Line* l = FindKey(section, key);
    return l == nullptr ? def : plat::StrToIntDef(l->Value, def);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    auto s = FindSection(sections_, section);
    if (s == sections_.end()) {
        sections_.push_back(Section{std::string(section), {}});
        // The push_back invalidated s, so it is set again to the new last section.
        s = std::prev(sections_.end());
    }
    if (auto l = FindLine(s->Lines, key); l != s->Lines.end()) {
        l->Name = key;  // spelled as the writer gives it
        l->Value = value;
    } else {
        s->Lines.push_back(Line{std::string(key), std::string(value), true});
    }
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::UpdateFile() const {
    plat::ReplaceFileAtomically(path_, Serialise());
}

}  // namespace settings
