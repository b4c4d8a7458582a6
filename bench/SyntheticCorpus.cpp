/*
 * Builds a benchmark home folder holding the logs of three tools, and sets every file's
 * modification time to one hour before the run. Claude projects come from writeClaudeProjects on
 * their own seed. Codex rollouts and Gemini chats are generated here from one Rng seeded with the
 * shape's seed, sized by fileSizes and written file by file. The returned Corpus lists every path
 * and sums the lines, usage lines and bytes the generators report, so a benchmark can compare what
 * ingestion found against it.
 */
#include "bench/SyntheticCorpus.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <ctime>

namespace tolvane::synthetic {

namespace {

void setMTime(const std::string& path, double mtime) {
    // Access and modification time both get the whole seconds of mtime; the fraction is dropped.
    timespec times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// The time is set after the write, because writing would move the modification time to now.
void writeBytes(const std::string& path, std::string_view bytes, double mtime) {
    writeFile(path, bytes);
    setMTime(path, mtime);
}

/// The smallest file a corpus holds.
constexpr size_t smallestFile = 512;

}  // namespace

Corpus writeCorpus(const std::string& home, const CorpusShape& shape) {
    Corpus corpus;
    Rng rng(shape.seed);
    // Taken once, so every file of the corpus carries exactly the same stamp.
    const double mtime = static_cast<double>(std::time(nullptr)) - 3600;
    // Files for a share, never fewer than one: with 3000 files, 0.70 gives 2100 and 0.25 gives
    // 750.
    auto count = [&](double share) {
        return std::max<size_t>(1, static_cast<size_t>(static_cast<double>(shape.fileCount) * share));
    };
    auto bytes = [&](double share) { return static_cast<size_t>(static_cast<double>(shape.totalBytes) * share); };

    // The Claude generator gets seed + 1 and its own Rng, so its output does not depend on the
    // draws made below. It sets no times, hence the loop after it.
    corpus.claude = writeClaudeProjects(home + "/.claude/projects", bytes(shape.claudeShare), count(shape.claudeShare),
                                        shape.seed + 1);
    for (const auto& path : corpus.claude.files) setMTime(path, mtime);

    constexpr std::array<std::string_view, 4> projects = {"api-server", "web-app", "tools", "infra"};
    std::string text;
    const size_t codexFiles = count(shape.codexShare);
    // Codex sizes are raised to at least smallestFile, so the Codex files can exceed their byte
    // share.
    std::vector<size_t> sizes = fileSizes(rng, bytes(shape.codexShare), codexFiles, smallestFile);
    for (size_t i = 0; i < codexFiles; ++i) {
        std::string sid;
        appendUUID(sid, rng);
        text.clear();
        appendCodexRollout(text, rng, sizes[i], sid, "/home/dev/work/" + std::string(projects[i % projects.size()]),
                           corpus.codex);
        const RolloutPlace place = codexRolloutPlace(i, sid);
        // Archived rollouts are compressed and lie flat in archived_sessions, not under a day
        // folder. Only the plain ones go into codexPlain.
        if (rng.chance(shape.codexArchivedShare)) {
            std::string path = home + "/.codex/archived_sessions/" + place.name + ".zst";
            writeBytes(path, zstdCompress(text), mtime);
            corpus.codex.files.push_back(path);
        } else {
            std::string path = home + "/.codex/sessions/" + place.day + "/" + place.name;
            writeBytes(path, text, mtime);
            corpus.codex.files.push_back(path);
            corpus.codexPlain.push_back(path);
        }
    }

    const size_t written = corpus.claude.files.size() + codexFiles;
    // Gemini gets the files left over, or one if the other tools already used the whole count:
    // 3000 − 2100 − 750 = 150.
    const size_t geminiFiles = shape.fileCount > written ? shape.fileCount - written : 1;
    const double geminiShare = std::max(0.0, 1.0 - shape.claudeShare - shape.codexShare);
    sizes = fileSizes(rng, bytes(geminiShare), geminiFiles, smallestFile);
    // Eight random 64-digit folder names; the files are dealt to them in turn by index.
    std::vector<std::string> hashes(8);
    for (auto& hash : hashes) appendHex(hash, rng, 64);
    constexpr size_t bytesPerTurn = 2'400;  // a prompt and its reply, on average
    for (size_t i = 0; i < geminiFiles; ++i) {
        std::string sid;
        appendUUID(sid, rng);
        const bool journal = rng.chance(shape.geminiJournalShare);
        text.clear();
        if (journal) {
            appendGeminiJournal(text, rng, sizes[i], sid, corpus.gemini);
        } else {
            // A chat document is sized by turns, not bytes: a 12,000-byte share gives 5 turns, and
            // any share under 2,400 still gives one.
            text = geminiChatDocument(rng, std::max<size_t>(1, sizes[i] / bytesPerTurn), sid, corpus.gemini);
        }
        std::string path = home + "/.gemini/tmp/" + hashes[i % hashes.size()] + "/chats/session-" + sid +
                           (journal ? ".jsonl" : ".json");
        writeBytes(path, text, mtime);
        corpus.gemini.files.push_back(path);
    }
    return corpus;
}

}  // namespace tolvane::synthetic
