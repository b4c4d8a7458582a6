#pragma once
#include <optional>
#include <string>
#include <string_view>

#include <simdjson.h>

#include "TolvaneCore/usage/ScanTypes.hpp"
#include "TolvaneCore/records/UsageRecords.hpp"

namespace tolvane {

/// Reads one Claude Code session log (JSON Lines) from a byte offset and returns its model calls as
/// usage events and what it learned about the session as one patch. Stateless; never throws.
namespace ClaudeScanner {

/// The session a log belongs to, taken from its path.
struct SessionRef {
    std::string sid;
    std::string slug;  ///< the project folder name, empty when the path has none
};

/// Scans `task.path` from `task.offset`. A read failure becomes the result's `error`, with no events
/// and `newOffset` left at `task.offset`.
FileScanResult scan(const FileTask& task);

/// projects/<slug>/<sid>.jsonl and projects/<slug>/<sid>/…/<name>.jsonl (the last "projects" folder
/// with two parts after it) count for <sid>; any other path for its file name without extension.
SessionRef sessionID(std::string_view path);

/// The token counters of a usage object; none when a counter is negative or beyond the signed 64-bit
/// range (the usage is unreadable).
std::optional<Tokens> tokens(simdjson::dom::element usage);

}  // namespace ClaudeScanner
}  // namespace tolvane
