#pragma once
#include <sys/types.h>

#include <string>

namespace tolvane {

/// The whole content of a file, or why it could not be read.
struct FileBytes {
    /// 0 when read; else the errno of the failure (ENOENT when the file is missing, EISDIR for a folder).
    int error = 0;
    std::string bytes;

    bool missing() const;
};

FileBytes readFileBytes(const std::string& path);

/// Creates `path` and its missing parents with `mode` (the umask applies); existing folders stay as they
/// are. Throws OSError when a folder cannot be created or a file stands in the way.
void makeFolders(const std::string& path, mode_t mode);

/// Everything before the last "/" ("." when there is none, "/" for a path in the root).
std::string parentFolder(const std::string& path);

}  // namespace tolvane
