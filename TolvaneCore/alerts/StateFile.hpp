#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::StateFile {

// Whole-file reads and writes of the program's own small settings and state files.

/// The whole content of the file, or none when it is missing or cannot be read.
std::optional<std::string> read(const std::string& path);

/// Creates the parent folders, writes `bytes` into a temporary file beside `path` with the default
/// permissions (0666 less the umask) and renames it over `path`, so that readers see the old or the
/// new content, never a part. Returns false on any failure; the target is then untouched and no
/// temporary file is left behind.
bool write(const std::string& path, std::string_view bytes);

}  // namespace tolvane::StateFile
