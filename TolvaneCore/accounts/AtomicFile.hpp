#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>

namespace tolvane {

/// Replaces a file in one step: the bytes go into a temporary file beside the target, which is then
/// renamed over it. A reader sees the old or the new file, never a part of one.
namespace AtomicFile {

/// Writes `data` to `path` with exactly the permission bits `mode` (whatever the umask). The temporary
/// file is `path` + ".tolvane-tmp-" + 8 random upper-case hex digits, created exclusively and never with
/// wider permissions. The folder of `path` must exist. Throws ProfileError (io) with "无法写入 " or
/// "无法替换 ", `path`, "：" and the system's reason; no temporary file is left behind after a failure.
void write(std::string_view data, const std::string& path, mode_t mode);

/// `write` for a file that belongs to another tool and that the user may keep as a symbolic link (into
/// a dotfiles folder, say): when `path` is a link, the file at the end of its chain of links is written
/// (the temporary file goes beside it; a dangling link's target is created) and the link stays as it
/// is (FileSystem::writeTarget). A path that is not a link is written exactly as `write` does. A chain
/// that loops or ends in something other than a regular file (a device, a pipe, a folder) is refused
/// with ProfileError (io) naming it.
void writeThroughLink(std::string_view data, const std::string& path, mode_t mode);

}  // namespace AtomicFile

}  // namespace tolvane
