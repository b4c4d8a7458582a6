#include "bench/SyntheticCorpus.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tolvane::synthetic {

namespace {

constexpr double corpusStart = 1'760'000'000.0;

void appendInt(std::string& out, int64_t value) {
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    out.append(buffer, end);
}

void writeBytes(const std::string& path, std::string_view bytes, double mtime) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file) throw std::runtime_error("cannot write " + path);
    }
    timespec times[2];
    times[0].tv_sec = static_cast<time_t>(mtime);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::string compress(std::string_view text) {
    std::string out(ZSTD_compressBound(text.size()), '\0');
    size_t n = ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3);
    if (ZSTD_isError(n)) throw std::runtime_error("zstd compression failed");
    out.resize(n);
    return out;
}

/// "2025-10-09T12-30-05" for a rollout file name, and the date folders "2025/10/09".
void appendNameTime(std::string& name, std::string& folders, double timestamp) {
    auto whole = static_cast<time_t>(timestamp);
    std::tm tm{};
    gmtime_r(&whole, &tm);
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                          tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    name.append(buffer, static_cast<size_t>(n));
    n = std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    folders.assign(buffer, static_cast<size_t>(n));
}

void openLine(std::string& out, double time, std::string_view type) {
    out += "{\"timestamp\":\"";
    appendISOTime(out, time);
    out += "\",\"type\":\"";
    out += type;
    out += "\",\"payload\":{";
}

void usageObject(std::string& out, const int64_t (&v)[5]) {
    out += "{\"input_tokens\":";
    appendInt(out, v[0]);
    out += ",\"cached_input_tokens\":";
    appendInt(out, v[1]);
    out += ",\"output_tokens\":";
    appendInt(out, v[3]);
    out += ",\"reasoning_output_tokens\":";
    appendInt(out, v[4]);
    out += ",\"total_tokens\":";
    appendInt(out, v[0] + v[3]);
    out += '}';
}

/// Size of one response item: mostly small, some large outputs.
size_t responseBytes(Rng& rng) {
    uint64_t roll = rng.below(100);
    if (roll < 60) return rng.between(1'000, 3'000);
    if (roll < 92) return rng.between(3'000, 12'000);
    return rng.between(12'000, 32'000);
}

void codexResponse(std::string& out, Rng& rng, CodexSession& s) {
    uint64_t kind = rng.below(5);
    size_t size = responseBytes(rng);
    if (kind == 0) {
        openLine(out, s.time, "response_item");
        out += "\"type\":\"message\",\"role\":\"assistant\",\"content\":[{\"type\":\"output_text\",\"text\":\"";
        appendProse(out, rng, size);
        out += "\"}]}}\n";
    } else if (kind == 1) {
        openLine(out, s.time, "response_item");
        out += "\"type\":\"function_call\",\"name\":\"shell\",\"arguments\":\"{\\\"command\\\":[\\\"bash\\\",\\\"-lc\\\",\\\"";
        appendProse(out, rng, std::min<size_t>(size, 2'000));
        out += "\\\"]}\",\"call_id\":\"call_";
        appendHex(out, rng, 24);
        out += "\"}}\n";
    } else if (kind == 2) {
        openLine(out, s.time, "response_item");
        out += "\"type\":\"function_call_output\",\"call_id\":\"call_";
        appendHex(out, rng, 24);
        out += "\",\"output\":\"{\\\"output\\\":\\\"";
        appendProse(out, rng, size);
        out += "\\\",\\\"metadata\\\":{\\\"exit_code\\\":0,\\\"duration_seconds\\\":0.4}}\"}}\n";
    } else if (kind == 3) {
        openLine(out, s.time, "response_item");
        out += "\"type\":\"reasoning\",\"summary\":[{\"type\":\"summary_text\",\"text\":\"";
        appendProse(out, rng, std::min<size_t>(size / 4, 1'500));
        out += "\"}],\"content\":null,\"encrypted_content\":\"gAAAAA";
        appendHex(out, rng, size);
        out += "\"}}\n";
    } else {
        openLine(out, s.time, "event_msg");
        out += "\"type\":\"agent_message\",\"message\":\"";
        appendProse(out, rng, std::min<size_t>(size, 4'000));
        out += "\"}}\n";
    }
}

void codexContext(std::string& out, CodexSession& s) {
    openLine(out, s.time, "turn_context");
    out += "\"cwd\":\"/home/dev/work/api-server\",\"approval_policy\":\"on-request\",\"sandbox_policy\":{\"mode\":"
           "\"workspace-write\",\"network_access\":false},\"model\":\"gpt-5-codex\",\"effort\":\"medium\","
           "\"summary\":\"auto\"}}\n";
}

void codexTokenCount(std::string& out, Rng& rng, CodexSession& s) {
    int64_t last[5] = {0, 0, 0, 0, 0};
    last[0] = static_cast<int64_t>(rng.between(2'000, 60'000));
    last[1] = last[0] * static_cast<int64_t>(rng.between(0, 9)) / 10;
    last[3] = static_cast<int64_t>(rng.between(20, 4'000));
    last[4] = last[3] / 2;
    for (int i = 0; i < 5; ++i) s.totals[i] += last[i];
    openLine(out, s.time, "event_msg");
    out += "\"type\":\"token_count\",\"info\":{\"total_token_usage\":";
    usageObject(out, s.totals);
    out += ",\"last_token_usage\":";
    usageObject(out, last);
    out += ",\"model_context_window\":272000},\"rate_limits\":{\"primary\":{\"used_percent\":";
    appendInt(out, static_cast<int64_t>(rng.below(100)));
    out += ".0,\"window_minutes\":300,\"resets_at\":";
    appendInt(out, static_cast<int64_t>(s.time) + 9'000);
    out += "},\"secondary\":{\"used_percent\":";
    appendInt(out, static_cast<int64_t>(rng.below(100)));
    out += ".0,\"window_minutes\":10080,\"resets_at\":";
    appendInt(out, static_cast<int64_t>(s.time) + 300'000);
    out += "},\"plan_type\":\"plus\"}}}\n";
}

constexpr std::array<std::string_view, 3> geminiModels = {"gemini-2.5-pro", "gemini-2.5-flash", "gemini-2.5-pro"};

void geminiMessage(std::string& out, Rng& rng, size_t size, double time, bool reply, std::string_view model) {
    out += "{\"id\":\"";
    appendUUID(out, rng);
    out += "\",\"timestamp\":\"";
    appendISOTime(out, time);
    out += reply ? "\",\"type\":\"gemini\",\"content\":\"" : "\",\"type\":\"user\",\"content\":\"";
    appendProse(out, rng, size);
    out += '"';
    if (reply) {
        out += ",\"thoughts\":[{\"subject\":\"Planning\",\"description\":\"";
        appendProse(out, rng, std::min<size_t>(size / 3, 800));
        out += "\",\"timestamp\":\"";
        appendISOTime(out, time);
        int64_t input = static_cast<int64_t>(rng.between(3'000, 90'000));
        int64_t cached = input * static_cast<int64_t>(rng.between(0, 8)) / 10;
        int64_t output = static_cast<int64_t>(rng.between(10, 3'000));
        int64_t thoughts = static_cast<int64_t>(rng.between(0, 1'500));
        out += "\"}],\"tokens\":{\"input\":";
        appendInt(out, input);
        out += ",\"output\":";
        appendInt(out, output);
        out += ",\"cached\":";
        appendInt(out, cached);
        out += ",\"thoughts\":";
        appendInt(out, thoughts);
        out += ",\"tool\":0,\"total\":";
        appendInt(out, input + output + thoughts);
        out += "},\"model\":\"";
        out += model;
        out += '"';
    }
    out += '}';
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

void appendCodexHeader(std::string& out, Rng& rng, CodexSession& s, std::string_view parent, GeneratedLogs& stats) {
    openLine(out, s.time, "session_meta");
    out += "\"id\":\"";
    out += s.sid;
    out += '"';
    if (!parent.empty()) {
        out += ",\"forked_from_id\":\"";
        out += parent;
        out += '"';
    }
    out += ",\"timestamp\":\"";
    appendISOTime(out, s.time);
    out += "\",\"cwd\":\"/home/dev/work/api-server\",\"originator\":\"codex_cli_rs\",\"cli_version\":\"0.46.0\","
           "\"source\":\"cli\",\"model_provider\":\"openai\",\"creator_account_id\":\"acct-7f3a\","
           "\"base_instructions\":{\"text\":\"";
    appendProse(out, rng, rng.between(6'000, 12'000));
    out += "\"},\"git\":{\"commit_hash\":\"";
    appendHex(out, rng, 40);
    out += "\",\"branch\":\"main\"}}}\n";
    codexContext(out, s);
    stats.lines += 2;
}

void appendCodexTurns(std::string& out, Rng& rng, size_t bytes, CodexSession& s, GeneratedLogs& stats) {
    const size_t start = out.size();
    while (out.size() - start < bytes) {
        s.time += static_cast<double>(rng.between(100, 20'000)) / 1000.0;
        if (s.linesSinceContext >= 20) {
            codexContext(out, s);
            s.linesSinceContext = 0;
        } else if (s.linesSinceCount >= 10) {
            codexTokenCount(out, rng, s);
            s.linesSinceCount = 0;
            ++stats.usageLines;
        } else {
            codexResponse(out, rng, s);
        }
        ++s.linesSinceContext;
        ++s.linesSinceCount;
        ++stats.lines;
    }
    stats.bytes += static_cast<int64_t>(out.size() - start);
}

void appendGeminiChat(std::string& out, Rng& rng, size_t bytes, std::string_view sid, bool journal,
                      GeneratedLogs& stats) {
    const size_t start = out.size();
    double time = corpusStart + static_cast<double>(rng.below(60 * 86'400));
    std::string_view model = geminiModels[rng.below(geminiModels.size())];
    std::string head = "\"sessionId\":\"" + std::string(sid) + "\",\"projectHash\":\"";
    appendHex(head, rng, 64);
    head += "\",\"startTime\":\"";
    appendISOTime(head, time);
    head += '"';
    if (journal) {
        out += '{';
        out += head;
        out += "}\n";
    } else {
        out += '{';
        out += head;
        out += ",\"lastUpdated\":\"";
        appendISOTime(out, time);
        out += "\",\"messages\":[";
    }
    bool first = true;
    while (out.size() - start < bytes) {
        for (bool reply : {false, true}) {
            if (!journal && !first) out += ',';
            first = false;
            time += static_cast<double>(rng.between(500, 60'000)) / 1000.0;
            geminiMessage(out, rng, reply ? rng.between(200, 6'000) : rng.between(20, 1'500), time, reply, model);
            if (journal) out += '\n';
            if (reply) ++stats.usageLines;
        }
    }
    if (!journal) out += "]}";
    stats.lines += journal ? 1 : 0;
    stats.bytes += static_cast<int64_t>(out.size() - start);
}

Corpus writeCorpus(const std::string& home, const CorpusShape& shape) {
    Corpus corpus;
    Rng rng(shape.seed);
    const double mtime = static_cast<double>(std::time(nullptr)) - 3600;
    auto count = [&](double share) { return std::max<size_t>(1, static_cast<size_t>(shape.fileCount * share)); };
    auto bytes = [&](double share) { return static_cast<size_t>(static_cast<double>(shape.totalBytes) * share); };
    const double geminiShare = std::max(0.0, 1.0 - shape.claudeShare - shape.codexShare);

    corpus.claude = writeClaudeProjects(home + "/.claude/projects", bytes(shape.claudeShare), count(shape.claudeShare),
                                        shape.seed + 1);
    for (const auto& path : corpus.claude.files) {
        timespec times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    corpus.diskBytes += corpus.claude.bytes;

    std::string text;
    const size_t codexFiles = count(shape.codexShare);
    std::vector<size_t> sizes = fileSizes(rng, bytes(shape.codexShare), codexFiles);
    std::vector<std::string> sids;
    for (size_t i = 0; i < codexFiles; ++i) {
        CodexSession s;
        appendUUID(s.sid, rng);
        s.time = corpusStart + static_cast<double>(rng.below(60 * 86'400));
        std::string parent;
        if (!sids.empty() && rng.chance(shape.codexForkShare)) parent = sids[rng.below(sids.size())];
        sids.push_back(s.sid);
        text.clear();
        appendCodexHeader(text, rng, s, parent, corpus.codex);
        appendCodexTurns(text, rng, sizes[i], s, corpus.codex);
        std::string name = "rollout-";
        std::string folders;
        appendNameTime(name, folders, s.time);
        name += "-" + s.sid + ".jsonl";
        if (rng.chance(shape.codexArchivedShare)) {
            std::string path = home + "/.codex/archived_sessions/" + name + ".zst";
            std::string packed = compress(text);
            writeBytes(path, packed, mtime);
            corpus.diskBytes += static_cast<int64_t>(packed.size());
            corpus.codex.files.push_back(path);
        } else {
            std::string path = home + "/.codex/sessions/" + folders + "/" + name;
            writeBytes(path, text, mtime);
            corpus.diskBytes += static_cast<int64_t>(text.size());
            corpus.codex.files.push_back(path);
            corpus.codexPlain.push_back(path);
            corpus.codexSessions.push_back(s);
        }
    }

    const size_t geminiFiles = shape.fileCount > corpus.claude.files.size() + codexFiles
                                   ? shape.fileCount - corpus.claude.files.size() - codexFiles
                                   : 1;
    sizes = fileSizes(rng, bytes(geminiShare), geminiFiles);
    std::vector<std::string> projects(8);
    for (auto& project : projects) appendHex(project, rng, 64);
    for (size_t i = 0; i < geminiFiles; ++i) {
        std::string sid;
        appendUUID(sid, rng);
        bool journal = rng.chance(0.3);
        text.clear();
        appendGeminiChat(text, rng, sizes[i], sid, journal, corpus.gemini);
        std::string path = home + "/.gemini/tmp/" + projects[i % projects.size()] + "/chats/session-" + sid +
                           (journal ? ".jsonl" : ".json");
        writeBytes(path, text, mtime);
        corpus.diskBytes += static_cast<int64_t>(text.size());
        corpus.gemini.files.push_back(path);
    }
    return corpus;
}

}  // namespace tolvane::synthetic
