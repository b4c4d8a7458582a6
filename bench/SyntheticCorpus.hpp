#pragma once
// A synthetic home folder with the logs of all three tools, for benchmarks of the whole ingestion.
// Deterministic for a seed; built from the per-tool generators of SyntheticLogs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/SyntheticLogs.hpp"

namespace tolvane::synthetic {

/// Shares of a corpus.
struct CorpusShape {
    size_t totalBytes = 1ull << 30;
    size_t fileCount = 3000;
    double claudeShare = 0.70;        ///< of the bytes and of the files
    double codexShare = 0.25;         ///< the rest is Gemini CLI
    double codexArchivedShare = 0.1;  ///< of the Codex files: compressed archives
    double geminiJournalShare = 0.3;  ///< of the Gemini CLI files: journals
    uint64_t seed = 7;
};

/// What a corpus holds, by tool.
struct Corpus {
    GeneratedLogs claude, codex, gemini;
    std::vector<std::string> codexPlain;  ///< the plain (not compressed) Codex logs
    int64_t files() const {
        return static_cast<int64_t>(claude.files.size() + codex.files.size() + gemini.files.size());
    }
    int64_t usageLines() const { return claude.usageLines + codex.usageLines + gemini.usageLines; }
};

/// Writes a corpus under `home` in the layout of a home folder: .claude/projects/<slug>/<sid>.jsonl,
/// .codex/sessions/YYYY/MM/DD/rollout-….jsonl, .codex/archived_sessions/rollout-….jsonl.zst and
/// .gemini/tmp/<hash>/chats/session-….json(l). File sizes vary (a few large, many small); every
/// file is dated an hour back.
Corpus writeCorpus(const std::string& home, const CorpusShape& shape);

}  // namespace tolvane::synthetic
