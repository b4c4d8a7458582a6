#pragma once
// Synthetic session logs for the benchmarks: deterministic for a seed, shaped like the logs the tools
// write (line kinds, member layout, a spread of line sizes), with invented content.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::synthetic {

/// A small, fast deterministic generator (splitmix64).
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next();
    /// Uniform in [0, bound); bound > 0.
    uint64_t below(uint64_t bound) { return next() % bound; }
    /// Uniform in [low, high].
    uint64_t between(uint64_t low, uint64_t high) { return low + below(high - low + 1); }
    bool chance(double p) { return static_cast<double>(next() >> 11) * 0x1.0p-53 < p; }

private:
    uint64_t state_;
};

/// Appends `bytes` or a little more of JSON-string-safe prose (words, escapes, some CJK text).
void appendProse(std::string& out, Rng& rng, size_t bytes);
/// Appends `count` lowercase hex digits.
void appendHex(std::string& out, Rng& rng, size_t count);
/// Appends a random UUID in its usual text form.
void appendUUID(std::string& out, Rng& rng);
/// Appends an ISO-8601 UTC time stamp with milliseconds for `timestamp` (seconds since 1970).
void appendISOTime(std::string& out, double timestamp);

/// Writes `bytes` to `path`, replacing the file and making its folders; throws std::runtime_error when
/// it cannot.
void writeFile(const std::string& path, std::string_view bytes);
/// `text` as one zstd frame (level 3); throws std::runtime_error when compression fails.
std::string zstdCompress(std::string_view text);
/// `count` file sizes sharing about `total` bytes, each at least `minimum`: every tenth file is large,
/// like a long-running session, the others vary.
std::vector<size_t> fileSizes(Rng& rng, size_t total, size_t count, size_t minimum);
/// Where the `index`-th generated Codex rollout of session `sessionID` lives below a sessions folder
/// ("2025/MM/DD") and its file name ("rollout-2025-MM-DDT10-mm-ss-<session id>.jsonl").
struct RolloutPlace {
    std::string day;
    std::string name;
};
RolloutPlace codexRolloutPlace(size_t index, std::string_view sessionID);

/// What a generated set of logs holds.
struct GeneratedLogs {
    std::vector<std::string> files;
    int64_t bytes = 0;
    int64_t lines = 0;
    int64_t usageLines = 0;  ///< lines that carry a non-zero token usage (one event each)
};

/// Shape of a Claude Code session log.
struct ClaudeLogShape {
    /// Share of user and assistant lines written with the type member first; the rest begin with the
    /// parent uuid and are found by their usage marker.
    double typeFirstShare = 0.25;
};

/// Appends complete lines of one Claude Code session until `out` grew by about `bytes`: user prompts,
/// assistant lines with usage and content of varied size, large tool-result lines, and now and then
/// summaries, titles, last prompts and file snapshots. Adds the counts to `stats` (not its files).
void appendClaudeSession(std::string& out, Rng& rng, size_t bytes, std::string_view sessionID,
                         std::string_view cwd, GeneratedLogs& stats, const ClaudeLogShape& shape = {});

/// Writes about `totalBytes` of Claude Code session logs as `fileCount` files
/// <projectsRoot>/<slug>/<session id>.jsonl spread over a few project folders. File sizes vary
/// (a few large sessions, many small ones).
GeneratedLogs writeClaudeProjects(const std::string& projectsRoot, size_t totalBytes, size_t fileCount,
                                  uint64_t seed, const ClaudeLogShape& shape = {});

/// Appends complete lines of one Codex rollout until `out` grew by about `bytes`: the session header,
/// turn contexts, user and agent messages, reasoning, tool calls with outputs of varied size, and
/// token counts carrying cumulative totals, the call's own usage and rate-limit windows. Adds the
/// counts to `stats` (not its files); each token count that moves the totals is one usage line.
void appendCodexRollout(std::string& out, Rng& rng, size_t bytes, std::string_view sessionID,
                        std::string_view cwd, GeneratedLogs& stats);

/// Writes about `totalBytes` of Codex rollouts as `fileCount` files
/// <sessionsRoot>/yyyy/mm/dd/rollout-<time>-<session id>.jsonl (a few large, many small).
GeneratedLogs writeCodexSessions(const std::string& sessionsRoot, size_t totalBytes, size_t fileCount,
                                 uint64_t seed);

/// One Gemini CLI chat document (".json") with `turns` user prompts and their replies; each reply
/// with tokens is one usage line.
std::string geminiChatDocument(Rng& rng, size_t turns, std::string_view sessionID, GeneratedLogs& stats);

/// Appends records of one Gemini CLI chat journal (".jsonl") until `out` grew by about `bytes`:
/// the session record, messages, reply updates that replace a message, now and then a rewind and a
/// removal patch. `stats.usageLines` counts the replies with tokens, also those a rewind or a patch
/// later drops (their tokens were spent).
void appendGeminiJournal(std::string& out, Rng& rng, size_t bytes, std::string_view sessionID,
                         GeneratedLogs& stats);

/// Gemini CLI chats shaped to load the replay rather than the parser: `messages` short replies with
/// tokens, then records that each change little.
enum class GeminiReplayShape {
    documentOnly,          ///< ".json": the replies and nothing else
    documentUpdates,       ///< ".json": one "$patch" with ten "updates" per reply
    journalEmptyPatches,   ///< ".jsonl": ten {"$patch":{}} lines per reply
    journalRewindsToLast,  ///< ".jsonl": five "$rewindTo" lines per reply, naming the last reply
    journalRemovals,       ///< ".jsonl": the first half of the replies removed, one "removeIds" patch each
    journalPutAndRewind,   ///< ".jsonl": five times per reply, one more reply and a rewind that drops it
};
/// The chat's text; adds its bytes, lines and the replies with tokens (`usageLines`, also the ones
/// removed or rewound away) to `stats`.
std::string geminiReplayChat(GeminiReplayShape shape, size_t messages, Rng& rng, GeneratedLogs& stats);

/// A fresh folder under $TMPDIR (or /tmp) that is removed with its contents on destruction.
class ScratchDir {
public:
    explicit ScratchDir(std::string_view prefix);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace tolvane::synthetic
