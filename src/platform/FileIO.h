#pragma once
// File access for the settings file. Paths are wide on Windows, so a saver in a folder
// named in Japanese works.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The whole file; nullopt when it does not exist. Opens for reading while denying other
// writers. Raises EFOpenError naming the file and the system's reason when it exists but
// cannot be read.
[[nodiscard]] std::optional<std::string> ReadFileIfExists(const std::filesystem::path& path);

// Gives path the content bytes: through a temporary file beside it, which then replaces the
// old file at once, keeping the old file's permissions and attributes; or, where no file can
// be created beside it or a replace would cut a link to it, by rewriting the old file in
// place. A read-only file is not written. Raises EFCreateError naming the file and the
// system's reason (EFCreateRefused where the system denied the right to create or write, or
// where the file is read-only and this user may not lift that or may not write it anyway);
// the old file is then unchanged. The temporary file has a fixed name, and a
// save first removes what an interrupted one left there.
void ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Whether a file is at path that this user can read: it opens for reading, or another program
// holds it for the moment. A file that is missing, a folder, or one the system will not let us
// reach (access denied, a redirected folder whose server is gone) is not.
[[nodiscard]] bool FileReachable(const std::filesystem::path& path);

// This user's own folder for the saver's settings: "Mareto" in the roaming application data
// (settings are the user's preferences, which follow a roaming profile); nullopt where the
// system names no such place.
[[nodiscard]] std::optional<std::filesystem::path> UserSettingsFolder();

// Makes the folder when it is missing (its parent must exist); a failure shows in the save
// that follows, which names the file.
void CreateFolderIfMissing(const std::filesystem::path& folder) noexcept;

// The running executable's full path, in its long form (Windows may start a saver by its
// 8.3 short name).
[[nodiscard]] std::filesystem::path ModuleFileName();

// UTF-8 text of a path, for messages.
[[nodiscard]] std::string PathText(const std::filesystem::path& path);

}  // namespace plat
