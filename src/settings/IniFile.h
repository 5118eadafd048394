#pragma once
// The in-memory sections-and-keys file: loaded whole when opened, read and written in memory,
// written back whole by UpdateFile.
//
// Rules beyond the plain INI format:
// - Section and key names compare without regard to ASCII letter case.
// - A section that appears twice is one section: the later lines join the first occurrence.
// - Of keys that appear twice in a section, the first one is read and written; the others are
//   kept as they are so that a save loses nothing.
// - A line in a section without "=" is kept verbatim (another program's data) but is no key.
// - Lines before the first section, comments and blank lines are not kept.
// - A UTF-8 byte-order mark at the start is skipped.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

class IniFile {
public:
    struct Line {
        std::string Name;  // the key, or the whole text of a line without "="
        std::string Value;
        bool HasValue = false;  // false for a line without "="
    };
    struct Section {
        std::string Name;
        std::vector<Line> Lines;
    };

    IniFile() = default;

    // Loads the file; a missing file is empty. Raises plat::EFOpenError when it exists but
    // cannot be read.
    explicit IniFile(std::filesystem::path path);

    [[nodiscard]] static IniFile Parse(std::string_view text);
    // CR LF after every line; one empty line after each section.
    [[nodiscard]] std::string Serialise() const;

    [[nodiscard]] std::optional<std::string> ReadString(std::string_view section, std::string_view key) const;
    // The default when the section or key is missing or the value is no valid integer.
    [[nodiscard]] std::int32_t ReadInteger(std::string_view section, std::string_view key,
                                           std::int32_t def) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);

    // Replaces the file atomically with Serialise(). Raises plat::EFCreateError when that
    // fails; the file on disk is then unchanged.
    void UpdateFile() const;

    [[nodiscard]] const std::filesystem::path& FileName() const noexcept { return path_; }
    [[nodiscard]] const std::vector<Section>& Sections() const noexcept { return sections_; }

private:
    [[nodiscard]] const Line* FindKey(std::string_view section, std::string_view key) const;

    std::filesystem::path path_;
    std::vector<Section> sections_;
};

}  // namespace settings
