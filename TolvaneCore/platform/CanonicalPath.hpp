#pragma once
#include <optional>
#include <string>

namespace tolvane {

/// The canonical form of an existing path: absolute, with every link, "." and ".." resolved (realpath);
/// none when it cannot be resolved (a missing path, a folder that cannot be searched).
std::optional<std::string> canonicalPath(const std::string& path);

}  // namespace tolvane
