#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "TolvaneCore/base/Error.hpp"

namespace tolvane {

/// A failed file or folder operation; what() names the path and the system's reason, `code()` is the
/// system's error number (errno).
class FileSystemError : public Error {
public:
    FileSystemError(const std::string& text, int code) : Error(text), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

namespace FileSystem {

/// The path with its last component removed ("a/b/c" → "a/b", "/x" → "/", "name" → "").
std::string parentFolder(std::string_view path);

/// Creates `folder` and every missing folder above it with the given mode; an existing folder is
/// fine, and an empty text does nothing. Throws FileSystemError.
void createFolders(const std::string& folder, unsigned mode = 0700);

/// Replaces the file at `path` with `bytes` through a temporary file in the same folder, flushed to
/// disk and renamed over the old one; the new file gets the default permissions (0666 less the
/// umask). On failure the old file is untouched and FileSystemError is thrown.
void writeAtomically(const std::string& path, std::string_view bytes);

/// The file that a write through `path` replaces, so that a symbolic link (into a dotfiles folder, say)
/// stays a link: `path` itself when it is not a link, else the end of its chain of links, which need not
/// exist yet (a dangling link's target is created). Throws FileSystemError when the links loop or
/// cannot be read, or when what stands at the end is not a regular file (a write would replace a
/// device, a pipe or a folder there).
std::string writeTarget(const std::string& path);

/// `writeAtomically` on `writeTarget(path)`: the temporary file goes beside the file replaced.
void writeThroughLink(const std::string& path, std::string_view bytes);

/// Keeps what stands at `path` aside under a new name beside it, `path` + ".<label>-<local time>" (with
/// "-2", "-3"... when that name is taken), never replacing anything: a regular file (after links) is
/// copied with its permissions, so a link and the file it points to stay as they are; anything else (a
/// folder, a pipe, a device, a link to one or a link that loops) is moved aside whole. Returns the new
/// name, or none when nothing is at `path`. Throws FileSystemError; `path` is then unchanged.
std::optional<std::string> keepAside(const std::string& path, std::string_view label);

}  // namespace FileSystem
}  // namespace tolvane
