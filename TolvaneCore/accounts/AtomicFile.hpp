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
/// wider permissions. The folder of `path` must exist. Throws ProfileError (io) with "无法写入 " + the
/// temporary path or "无法替换 " + `path`; no temporary file is left behind after a failure.
void write(std::string_view data, const std::string& path, mode_t mode);

}  // namespace AtomicFile

}  // namespace tolvane
