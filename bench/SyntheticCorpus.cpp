#include "bench/SyntheticCorpus.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tolvane::synthetic {

namespace {

void setMTime(const std::string& path, double mtime) {
    timespec times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void writeBytes(const std::string& path, std::string_view bytes, double mtime) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file) throw std::runtime_error("cannot write " + path);
    }
    setMTime(path, mtime);
}

std::string compress(std::string_view text) {
    std::string out(ZSTD_compressBound(text.size()), '\0');
    size_t n = ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3);
    if (ZSTD_isError(n)) throw std::runtime_error("zstd compression failed");
    out.resize(n);
    return out;
}

/// `count` sizes that sum to about `total`: every tenth file is large, the rest vary.
std::vector<size_t> fileSizes(Rng& rng, size_t total, size_t count) {
    std::vector<double> weights(count);
    double sum = 0;
    for (size_t i = 0; i < count; ++i) {
        weights[i] = i % 10 == 0 ? 20.0 : 1.0 + static_cast<double>(rng.below(4));
        sum += weights[i];
    }
    std::vector<size_t> sizes(count);
    for (size_t i = 0; i < count; ++i) {
        sizes[i] = std::max<size_t>(static_cast<size_t>(static_cast<double>(total) * weights[i] / sum), 512);
    }
    return sizes;
}

}  // namespace

Corpus writeCorpus(const std::string& home, const CorpusShape& shape) {
    Corpus corpus;
    Rng rng(shape.seed);
    const double mtime = static_cast<double>(std::time(nullptr)) - 3600;
    auto count = [&](double share) {
        return std::max<size_t>(1, static_cast<size_t>(static_cast<double>(shape.fileCount) * share));
    };
    auto bytes = [&](double share) { return static_cast<size_t>(static_cast<double>(shape.totalBytes) * share); };

    corpus.claude = writeClaudeProjects(home + "/.claude/projects", bytes(shape.claudeShare), count(shape.claudeShare),
                                        shape.seed + 1);
    for (const auto& path : corpus.claude.files) setMTime(path, mtime);

    constexpr std::array<std::string_view, 4> projects = {"api-server", "web-app", "tools", "infra"};
    std::string text;
    const size_t codexFiles = count(shape.codexShare);
    std::vector<size_t> sizes = fileSizes(rng, bytes(shape.codexShare), codexFiles);
    for (size_t i = 0; i < codexFiles; ++i) {
        std::string sid;
        appendUUID(sid, rng);
        text.clear();
        appendCodexRollout(text, rng, sizes[i], sid, "/home/dev/work/" + std::string(projects[i % projects.size()]),
                           corpus.codex);
        char day[32];
        std::snprintf(day, sizeof day, "2025/%02zu/%02zu", 1 + i % 12, 1 + i % 28);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2025-%02zu-%02zuT10-%02zu-%02zu", 1 + i % 12, 1 + i % 28, i / 60 % 60,
                      i % 60);
        const std::string name = "rollout-" + std::string(stamp) + "-" + sid + ".jsonl";
        if (rng.chance(shape.codexArchivedShare)) {
            std::string path = home + "/.codex/archived_sessions/" + name + ".zst";
            writeBytes(path, compress(text), mtime);
            corpus.codex.files.push_back(path);
        } else {
            std::string path = home + "/.codex/sessions/" + day + "/" + name;
            writeBytes(path, text, mtime);
            corpus.codex.files.push_back(path);
            corpus.codexPlain.push_back(path);
        }
    }

    const size_t written = corpus.claude.files.size() + codexFiles;
    const size_t geminiFiles = shape.fileCount > written ? shape.fileCount - written : 1;
    const double geminiShare = std::max(0.0, 1.0 - shape.claudeShare - shape.codexShare);
    sizes = fileSizes(rng, bytes(geminiShare), geminiFiles);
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
