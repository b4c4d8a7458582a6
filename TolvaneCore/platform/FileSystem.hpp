#pragma once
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

}  // namespace FileSystem
}  // namespace tolvane
