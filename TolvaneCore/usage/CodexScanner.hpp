#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <simdjson.h>

#include "TolvaneCore/usage/ScanTypes.hpp"
#include "TolvaneCore/records/UsageRecords.hpp"

namespace tolvane {

/// Reads one Codex rollout log (plain ".jsonl", resumed at a stored offset, or a whole compressed
/// ".jsonl.zst" archive) and returns its model calls, one session patch, the newest quota snapshot
/// and the state that the next scan of the grown file resumes with. Never throws.
namespace CodexScanner {

/// Five cumulative or per-call counts, in this order: input, cached input, cache-write input,
/// output, reasoning output.
using TokenVector = std::array<int64_t, 5>;

/// The facts that the lines after a stored offset need from earlier lines, saved between scans.
struct State {
    std::optional<std::string> sid;
    std::optional<std::string> root;
    std::optional<std::string> model;
    std::optional<std::string> account;
    std::optional<TokenVector> prevTotal;
    /// Whether the log has shown a token count of its own; its per-response usage records then
    /// count for nothing, the token counts holding the same calls.
    bool tokenCounts = false;
    /// A sub-agent's first own line: the lines numbered below it replay its parent's history.
    std::optional<int64_t> historyStart;

    friend bool operator==(const State&, const State&) = default;

    /// Compact JSON with absent members (and a false `tokenCounts`) left out ("{}" for an empty
    /// state); none when a text
    /// cannot be written as JSON.
    std::optional<std::string> encode() const;
    /// Missing and null members are accepted; a member of the wrong type, a total that is not a
    /// list of five integers, or text that is not a JSON object gives none.
    static std::optional<State> decode(std::string_view text);
};

/// A session's id and the id of the session it was forked from.
struct Meta {
    std::string sid;
    std::optional<std::string> parent;

    friend bool operator==(const Meta&, const Meta&) = default;
};

/// Gives the first session of a session's fork chain.
using RootOf = std::function<std::string(const std::string& sid)>;

/// Scans the file of `task`. A resumed plain log continues from the task's offset with its saved
/// state; when that state is missing or unreadable the file is read again from its start and the
/// result replaces the file's stored events.
FileScanResult scan(const FileTask& task, const RootOf& rootOf);

/// The session header of a log (its first line), or none when the first line is not one.
std::optional<Meta> readMeta(const std::string& path);

/// The session id in a rollout file name ("rollout-2025-01-31T10-20-30-abc.jsonl" gives "abc").
std::string sessionID(std::string_view path);

/// The counters of one call from its token vector; input excludes the cached and cache-write parts.
Tokens tokens(const TokenVector& v);

/// The quota snapshot in a "rate_limits" object, or none when it holds no usable window.
std::optional<QuotaSnapshot> quota(simdjson::dom::element rateLimits, const std::string& account, double ts);

/// The display label of a window of `minutes` ("5 小时", "每日", "每周", "N 天", ...).
std::string windowLabel(std::optional<int64_t> minutes, std::string_view fallback);

/// How a session was started, from the header's "source" member.
std::optional<std::string> describeSource(std::optional<simdjson::dom::element> source);

}  // namespace CodexScanner
}  // namespace tolvane
