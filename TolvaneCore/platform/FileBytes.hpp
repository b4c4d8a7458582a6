#pragma once
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string>

namespace tolvane {

/// The whole content of a file, or why it could not be read.
struct FileBytes {
    /// 0 when read; else the errno of the failure: ENOENT when the file is missing, EISDIR for a folder,
    /// `notRegularFile` for anything else that is not a regular file once links are followed (a pipe, a
    /// socket, a device), EFBIG for a file larger than the cap.
    int error = 0;
    std::string bytes;

    /// Stands for a pipe, a socket or a device where a file was expected.
    static constexpr int notRegularFile = ENODEV;

    bool missing() const;
    /// Something is there but could not be read whole.
    bool unreadable() const { return error != 0 && !missing(); }
    /// The path and the reason, for a message: "<path>：不是普通文件".
    std::string failure(const std::string& path) const;
};

/// Files read whole are never larger than this (far above any real settings, state or login file).
inline constexpr size_t wholeFileCap = size_t{64} << 20;

/// Reads a file whole: only a regular file (after links are followed) of at most `cap` bytes, opened
/// without blocking, so a pipe, a device or a huge file in its place neither hangs nor fills memory.
FileBytes readFileBytes(const std::string& path, size_t cap = wholeFileCap);

/// What `readFileBytes` would find at `path` without reading it: 0 for a regular file of at most `cap`
/// bytes, else the error it would give. For readers that cannot use `readFileBytes` itself.
int wholeFileCheck(const std::string& path, size_t cap = wholeFileCap);

/// Creates `path` and its missing parents with `mode` (the umask applies); existing folders stay as they
/// are. Throws OSError when a folder cannot be created or a file stands in the way.
void makeFolders(const std::string& path, mode_t mode);

/// Everything before the last "/" ("." when there is none, "/" for a path in the root).
std::string parentFolder(const std::string& path);

}  // namespace tolvane
