#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "TolvaneCore/base/FunctionRef.hpp"

namespace tolvane::StateFile {

// Whole-file reads and writes of the program's own small settings and state files. A file that is there
// but cannot be used is never replaced without a copy: it is kept aside before the next write.

/// The whole content of the file, or none when it is missing or cannot be read.
std::optional<std::string> read(const std::string& path);

/// What a reader found at a path.
struct Reading {
    /// The content, when a file was there and was read whole.
    std::optional<std::string> bytes;
    /// Why something that is there could not be read: "<path>：<reason>". None for a missing file.
    std::optional<std::string> failure;
};
Reading readReporting(const std::string& path);

/// The failure of a file that was read but does not decode: "<path>：内容无法解析".
std::string undecodable(const std::string& path);

/// Whether a file's content is one its owner can use.
using Sound = FunctionRef<bool(std::string_view)>;

/// The suffix label of copies kept aside: "<path>.unreadable-<local time>".
inline constexpr std::string_view asideLabel = "unreadable";

/// Creates the parent folders and replaces the file with `bytes` through a temporary file renamed over
/// it (default permissions, 0666 less the umask), so that readers see the old or the new content. When
/// the path is a symbolic link, the file it points to is written and the link stays. When what stands
/// there now cannot be read or is not `sound`, it is first kept aside beside it ("<path>.unreadable-
/// <time>"; a pipe, a device or a link to one is moved there whole). A folder in its place is left alone
/// and nothing is written. Returns false on any failure, of the copy included; the target is then
/// untouched and no temporary file is left behind.
bool write(const std::string& path, std::string_view bytes, Sound sound);

}  // namespace tolvane::StateFile
