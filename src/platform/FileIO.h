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

// Writes a temporary file beside path and replaces path with it atomically. Raises
// EFCreateError naming the file and the system's reason; the old file is then unchanged.
void ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The running executable's full path, in its long form (Windows may start a saver by its
// 8.3 short name).
[[nodiscard]] std::filesystem::path ModuleFileName();

// UTF-8 text of a path, for messages.
[[nodiscard]] std::string PathText(const std::filesystem::path& path);

namespace mem {
// In-memory build: the module file name that ModuleFileName reports.
void SetModuleFileName(const std::filesystem::path& path);
} // namespace mem

} // namespace plat
