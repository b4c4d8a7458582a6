#pragma once
// A synthetic home folder with the logs of all three tools, for benchmarks of the whole ingestion.
// Deterministic for a seed; shaped like the tools' own logs (line kinds, member layout, a spread of
// line and file sizes), with invented content.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bench/SyntheticLogs.hpp"

namespace tolvane::synthetic {

/// Running counters of one Codex session, so that appended turns keep the totals rising.
struct CodexSession {
    std::string sid;
    double time = 0;
    int64_t totals[5] = {0, 0, 0, 0, 0};  ///< input, cached input, cache-write input, output, reasoning
    int64_t linesSinceContext = 0;
    int64_t linesSinceCount = 0;
};

/// Appends the header of a Codex session (session meta with a large instructions text, a first turn
/// context); `parent` names the session it was forked from, empty for none.
void appendCodexHeader(std::string& out, Rng& rng, CodexSession& session, std::string_view parent,
                       GeneratedLogs& stats);

/// Appends Codex session lines until `out` grew by about `bytes`: response items of 1-32 KB, a turn
/// context every 20 lines and a token count every 10 lines, with rising totals and rate limits.
void appendCodexTurns(std::string& out, Rng& rng, size_t bytes, CodexSession& session, GeneratedLogs& stats);

/// Appends one Gemini CLI chat document (".json") or journal (".jsonl") of about `bytes`.
void appendGeminiChat(std::string& out, Rng& rng, size_t bytes, std::string_view sid, bool journal,
                      GeneratedLogs& stats);

/// Shares of a corpus.
struct CorpusShape {
    size_t totalBytes = 1ull << 30;
    size_t fileCount = 3000;
    double claudeShare = 0.70;        ///< of the bytes and of the files
    double codexShare = 0.25;         ///< the rest is Gemini CLI
    double codexArchivedShare = 0.1;  ///< of the Codex files: compressed archives
    double codexForkShare = 0.05;     ///< of the Codex files: sessions forked from an earlier one
    uint64_t seed = 7;
};

/// What a corpus holds, by tool.
struct Corpus {
    GeneratedLogs claude, codex, gemini;
    std::vector<CodexSession> codexSessions;  ///< the plain Codex logs' sessions, by file of `codexPlain`
    std::vector<std::string> codexPlain;      ///< paths of the plain Codex logs
    int64_t diskBytes = 0;                    ///< bytes on disk (archives compressed)
    int64_t files() const {
        return static_cast<int64_t>(claude.files.size() + codex.files.size() + gemini.files.size());
    }
    int64_t usageLines() const { return claude.usageLines + codex.usageLines + gemini.usageLines; }
};

/// Writes a corpus under `home` in the layout of a home folder: .claude/projects/<slug>/<sid>.jsonl,
/// .codex/sessions/YYYY/MM/DD/rollout-….jsonl, .codex/archived_sessions/rollout-….jsonl.zst and
/// .gemini/tmp/<hash>/chats/session-….json(l). Files are dated an hour back.
Corpus writeCorpus(const std::string& home, const CorpusShape& shape);

}  // namespace tolvane::synthetic
