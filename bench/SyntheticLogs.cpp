/*
 * Generates synthetic session logs in the layouts of Claude projects, Codex rollouts and Gemini
 * chats, plus the file helpers that write them. Every value comes from one Rng passed by
 * reference, so the order of calls fixes the output and the same seed yields the same bytes.
 * SessionWriter and RolloutWriter carry one session's running state, such as the clock, the parent
 * uuid, token totals and rate-limit percentages, and each of their methods appends one kind of
 * line. The public append functions drive them until a byte budget is met, then add the lines,
 * usage lines and bytes they wrote to a GeneratedLogs.
 */
#include "bench/SyntheticLogs.hpp"

#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tolvane::synthetic {

// The state moves by a fixed increment on every call, then two xor-shift-and-multiply rounds and a
// last xor-shift mix it into the output. The sequence depends only on the state, so equal seeds
// give equal streams.
uint64_t Rng::next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

namespace {

// appendProse indexes this with a roll that is 3 or more. Rolls past 47 wrap to the first sixteen
// words, so words 3 to 15 come up about twice as often as the rest.
constexpr std::array<std::string_view, 48> words = {
    "the",      "function", "returns",  "value",   "when",    "file",     "index",    "offset",
    "parser",   "line",     "token",    "cache",   "read",    "write",    "session",  "model",
    "we",       "should",   "check",    "error",   "handler", "buffer",   "size",     "test",
    "update",   "config",   "path",     "string",  "object",  "array",    "build",    "run",
    "let",      "me",       "look",     "at",      "this",    "code",     "first",    "then",
    "because",  "struct",   "const",    "return",  "import",  "default",  "module",   "query",
};

constexpr std::array<std::string_view, 8> specials = {
    "\\n", "\\n\\n", "\\\"", "\\\\", "\\t", "\\u00e9", "使用量统计和缓存", "`code`",
};

// Four entries with one repeated, so under rng.below(4) that model is picked twice as often as
// each of the others.
constexpr std::array<std::string_view, 4> models = {
    "claude-sonnet-4-5-20250929", "claude-opus-4-1-20250805", "claude-haiku-4-5-20251001",
    "claude-sonnet-4-5-20250929",
};

constexpr std::array<std::string_view, 6> tools = {"Bash", "Read", "Edit", "Grep", "Write", "Glob"};

// A uint64_t has at most 20 decimal digits, so the 24-byte buffer always holds the result.
void appendInt(std::string& out, uint64_t value) {
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    out.append(buffer, end);
}

/// Size of a tool result: mostly small, some medium, a few very large.
size_t toolResultBytes(Rng& rng) {
    // Rolls under 75 give 100–1,200 bytes, under 97 give 1,200–5,000, and the rest give
    // 5,000–40,000.
    uint64_t roll = rng.below(100);
    if (roll < 75) return rng.between(100, 1'200);
    if (roll < 97) return rng.between(1'200, 5'000);
    return rng.between(5'000, 40'000);
}

// State for one Claude session. Each message line stamps the current time and links to the
// previous message line's uuid. out, rng, stats and shape are references and must outlive the
// writer.
struct SessionWriter {
    std::string& out;
    Rng& rng;
    std::string_view sid;
    std::string_view cwd;
    GeneratedLogs& stats;
    const ClaudeLogShape& shape;
    double time;
    // Only close() sets it, so typeLine and fileSnapshot lines stay outside the parent chain.
    std::string parent;  // uuid of the previous message line, empty for none
    std::string uuid;

    void newUUID() {
        uuid.clear();
        appendUUID(uuid, rng);
    }

    /// Opens a user or assistant line; the type member comes first or after the envelope.
    void open(std::string_view type, bool typeFirst) {
        out += '{';
        if (typeFirst) {
            out += "\"type\":\"";
            out += type;
            out += "\",";
        }
        out += "\"parentUuid\":";
        if (parent.empty()) {
            out += "null";
        } else {
            out += '"';
            out += parent;
            out += '"';
        }
        out += ",\"isSidechain\":false,\"userType\":\"external\",\"cwd\":\"";
        out += cwd;
        out += "\",\"sessionId\":\"";
        out += sid;
        out += "\",\"version\":\"2.0.31\",\"gitBranch\":\"main\",";
    }

    /// Closes a line opened with `open`.
    void close(std::string_view type, bool typeFirst) {
        if (!typeFirst) {
            out += "\"type\":\"";
            out += type;
            out += "\",";
        }
        // The new uuid becomes the parent of the next message line. The clock then moves forward
        // by 0.2–40 s after each message line.
        newUUID();
        out += "\"uuid\":\"";
        out += uuid;
        out += "\",\"timestamp\":\"";
        appendISOTime(out, time);
        out += "\"}\n";
        parent = uuid;
        time += static_cast<double>(rng.between(200, 40'000)) / 1000.0;
        ++stats.lines;
    }

    // Decided per line, so within one file the type member appears in both positions.
    bool typeFirst() { return rng.chance(shape.typeFirstShare); }

    void userPrompt() {
        bool first = typeFirst();
        open("user", first);
        out += "\"message\":{\"role\":\"user\",\"content\":\"";
        appendProse(out, rng, rng.between(20, 1'200));
        out += "\"},";
        close("user", first);
    }

    void usage(uint64_t output) {
        // Cache-creation tokens appear on 40% of calls and go wholly into either the 5-minute or
        // the 1-hour bucket, so the two ephemeral counts always sum to the creation total.
        uint64_t creation = rng.chance(0.4) ? rng.between(100, 30'000) : 0;
        bool hour = rng.chance(0.3);
        out += "\"usage\":{\"input_tokens\":";
        appendInt(out, rng.chance(0.9) ? rng.between(1, 12) : rng.between(100, 20'000));
        out += ",\"cache_creation_input_tokens\":";
        appendInt(out, creation);
        out += ",\"cache_read_input_tokens\":";
        appendInt(out, rng.between(10'000, 180'000));
        out += ",\"cache_creation\":{\"ephemeral_5m_input_tokens\":";
        appendInt(out, hour ? 0 : creation);
        out += ",\"ephemeral_1h_input_tokens\":";
        appendInt(out, hour ? creation : 0);
        out += "},\"output_tokens\":";
        appendInt(out, output);
        out += ",\"service_tier\":\"standard\"}";
    }

    /// One assistant line; returns the tool use id it asked for, empty for none.
    std::string assistant(std::string_view messageID, std::string_view requestID, std::string_view model,
                          bool thinking, bool toolUse) {
        bool first = typeFirst();
        open("assistant", first);
        out += "\"message\":{\"id\":\"";
        out += messageID;
        out += "\",\"type\":\"message\",\"role\":\"assistant\",\"model\":\"";
        out += model;
        out += "\",\"content\":[";
        std::string toolID;
        if (thinking) {
            out += "{\"type\":\"thinking\",\"thinking\":\"";
            appendProse(out, rng, rng.between(200, 3'000));
            out += "\",\"signature\":\"";
            appendHex(out, rng, rng.between(200, 600));
            out += "\"}";
        } else if (toolUse) {
            toolID = "toolu_";
            appendHex(toolID, rng, 24);
            out += "{\"type\":\"tool_use\",\"id\":\"";
            out += toolID;
            out += "\",\"name\":\"";
            out += tools[rng.below(tools.size())];
            out += "\",\"input\":{\"command\":\"";
            appendProse(out, rng, rng.between(30, 900));
            out += "\",\"description\":\"";
            appendProse(out, rng, rng.between(10, 80));
            out += "\"}}";
        } else {
            out += "{\"type\":\"text\",\"text\":\"";
            appendProse(out, rng, rng.between(40, 2'500));
            out += "\"}";
        }
        out += "],\"stop_reason\":null,\"stop_sequence\":null,";
        usage(rng.between(1, 2'000));
        out += "},\"requestId\":\"";
        out += requestID;
        out += "\",";
        close("assistant", first);
        // Every assistant line counts as a usage line, including a thinking line that shares its
        // message and request ids with the line after it.
        ++stats.usageLines;
        return toolID;
    }

    void toolResult(std::string_view toolID) {
        bool first = typeFirst();
        size_t size = toolResultBytes(rng);
        open("user", first);
        out += "\"message\":{\"role\":\"user\",\"content\":[{\"tool_use_id\":\"";
        out += toolID;
        out += "\",\"type\":\"tool_result\",\"content\":\"";
        // The prose is copied back out of `out` after it is escaped, so repeating it in stdout
        // still yields valid JSON.
        size_t contentStart = out.size();
        appendProse(out, rng, size);
        std::string content = out.substr(contentStart);
        out += "\",\"is_error\":false}]},";
        out += "\"toolUseResult\":{\"stdout\":\"";
        if (rng.chance(0.3)) out += content;  // some tools store their output a second time
        out += "\",\"stderr\":\"\",\"interrupted\":false,\"isImage\":false},";
        close("user", first);
    }

    // A metadata line with no uuid, parent or timestamp; it leaves the chain and the clock
    // unchanged.
    void typeLine(std::string_view type, std::string_view member, size_t textBytes) {
        out += "{\"type\":\"";
        out += type;
        out += "\",\"";
        out += member;
        out += "\":\"";
        appendProse(out, rng, textBytes);
        out += "\",\"sessionId\":\"";
        out += sid;
        out += "\"}\n";
        ++stats.lines;
    }

    // Lists 0–6 tracked files and stamps the current time without moving the clock.
    void fileSnapshot() {
        out += "{\"type\":\"file-history-snapshot\",\"messageId\":\"";
        appendUUID(out, rng);
        out += "\",\"snapshot\":{\"trackedFileBackups\":{";
        uint64_t files = rng.between(0, 6);
        for (uint64_t i = 0; i < files; ++i) {
            if (i > 0) out += ',';
            out += "\"src/";
            appendHex(out, rng, 8);
            out += ".cpp\":{\"backupFileName\":\"";
            appendHex(out, rng, 16);
            out += "@v2\",\"version\":2}";
        }
        out += "},\"timestamp\":\"";
        appendISOTime(out, time);
        out += "\"},\"isSnapshotUpdate\":false}\n";
        ++stats.lines;
    }
};

}  // namespace

// Stops at the first token that reaches the target, and every token is followed by a space, so the
// text overshoots by up to one token plus that space. Asking for 10 bytes into an empty string
// adds tokens until the size is at least 10. A roll under 3 of 64 picks a special.
void appendProse(std::string& out, Rng& rng, size_t bytes) {
    size_t end = out.size() + bytes;
    while (out.size() < end) {
        uint64_t roll = rng.below(64);
        if (roll < 3) {
            out += specials[rng.below(specials.size())];
        } else {
            out += words[roll % words.size()];
        }
        out += ' ';
    }
}

// One rng draw per digit, so the digit count decides how far the stream advances.
void appendHex(std::string& out, Rng& rng, size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < count; ++i) out += digits[rng.below(16)];
}

// Groups of 8-4-4-4-12 with the version digit fixed at 4: 31 random digits in all.
void appendUUID(std::string& out, Rng& rng) {
    appendHex(out, rng, 8);
    out += '-';
    appendHex(out, rng, 4);
    out += "-4";
    appendHex(out, rng, 3);
    out += '-';
    appendHex(out, rng, 4);
    out += '-';
    appendHex(out, rng, 12);
}

void appendISOTime(std::string& out, double timestamp) {
    auto whole = static_cast<time_t>(timestamp);
    // Milliseconds are truncated, not rounded; the time is rendered in UTC, so 1.5 gives
    // 1970-01-01T00:00:01.500Z.
    int millis = static_cast<int>((timestamp - static_cast<double>(whole)) * 1000.0);
    std::tm tm{};
    gmtime_r(&whole, &tm);
    char buffer[40];
    int n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                          tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    out.append(buffer, static_cast<size_t>(n));
}

void writeFile(const std::string& path, std::string_view bytes) {
    // Creates missing parent folders first, then replaces any existing file whole.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Throws if the stream failed at any point during opening or writing.
    if (!file) throw std::runtime_error("cannot write " + path);
}

std::string zstdCompress(std::string_view text) {
    // ZSTD_compressBound is the worst case for this input, so one call always has room; the string
    // is then shrunk to the real compressed size.
    std::string out(ZSTD_compressBound(text.size()), '\0');
    const size_t n = ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3);
    if (ZSTD_isError(n)) throw std::runtime_error("zstd compression failed");
    out.resize(n);
    return out;
}

// Every tenth file, starting at index 0, weighs 20 and the others weigh 1–4. Each size is its
// floored share of total, raised to minimum, so the sizes can sum above or below total. With
// weights 20, 2 and 3 and a total of 1,000, the sizes are 800, 80 and 120.
std::vector<size_t> fileSizes(Rng& rng, size_t total, size_t count, size_t minimum) {
    std::vector<double> weights(count);
    double sum = 0;
    for (size_t i = 0; i < count; ++i) {
        weights[i] = i % 10 == 0 ? 20.0 : 1.0 + static_cast<double>(rng.below(4));
        sum += weights[i];
    }
    std::vector<size_t> sizes(count);
    for (size_t i = 0; i < count; ++i) {
        sizes[i] = std::max<size_t>(static_cast<size_t>(static_cast<double>(total) * weights[i] / sum), minimum);
    }
    return sizes;
}

RolloutPlace codexRolloutPlace(size_t index, std::string_view sessionID) {
    // The month cycles through 1–12 and the day through 1–28, so every folder names a real date.
    // Index 13 gives month 02, day 14 and a stamp time of 10-00-13.
    const size_t month = 1 + index % 12, day = 1 + index % 28;
    char folder[32];
    std::snprintf(folder, sizeof folder, "2025/%02zu/%02zu", month, day);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2025-%02zu-%02zuT10-%02zu-%02zu", month, day, index / 60 % 60, index % 60);
    return {folder, "rollout-" + std::string(stamp) + "-" + std::string(sessionID) + ".jsonl"};
}

void appendClaudeSession(std::string& out, Rng& rng, size_t bytes, std::string_view sessionID,
                         std::string_view cwd, GeneratedLogs& stats, const ClaudeLogShape& shape) {
    // out may already hold text; the budget and the byte count both measure only what this call
    // appends.
    const size_t start = out.size();
    SessionWriter w{out, rng, sessionID, cwd, stats, shape,
                    1'760'000'000.0 + static_cast<double>(rng.below(60 * 86'400)), {}, {}};
    std::string_view model = models[rng.below(models.size())];
    // The loop checks the budget only between turns, so a session overshoots by up to one full
    // turn.
    while (out.size() - start < bytes) {
        if (rng.chance(0.08)) w.fileSnapshot();
        w.userPrompt();
        uint64_t steps = rng.between(1, 6);
        for (uint64_t step = 0; step < steps; ++step) {
            std::string messageID = "msg_01";
            appendHex(messageID, rng, 22);
            std::string requestID = "req_011";
            appendHex(requestID, rng, 21);
            // A thinking line comes before the answer line, with the same message and request ids.
            if (rng.chance(0.3)) w.assistant(messageID, requestID, model, true, false);
            // Every step but the last asks for a tool; the last asks for one 20% of the time, and
            // each tool call is answered by a tool result.
            bool toolUse = step + 1 < steps || rng.chance(0.2);
            std::string toolID = w.assistant(messageID, requestID, model, false, toolUse);
            if (!toolID.empty()) w.toolResult(toolID);
        }
        if (rng.chance(0.3)) w.typeLine("last-prompt", "lastPrompt", rng.between(20, 400));
        if (rng.chance(0.03)) w.typeLine("summary", "summary", rng.between(20, 90));
        if (rng.chance(0.02)) w.typeLine("ai-title", "aiTitle", rng.between(10, 60));
        if (rng.chance(0.01)) w.typeLine("custom-title", "customTitle", rng.between(5, 40));
    }
    stats.bytes += static_cast<int64_t>(out.size() - start);
}

// Sessions are sized by fileSizes with a minimum of 1 and spread round-robin over five projects,
// and one GeneratedLogs accumulates across all files. The slug is the cwd with every slash turned
// into a dash.
GeneratedLogs writeClaudeProjects(const std::string& projectsRoot, size_t totalBytes, size_t fileCount,
                                  uint64_t seed, const ClaudeLogShape& shape) {
    Rng rng(seed);
    GeneratedLogs stats;
    fileCount = std::max<size_t>(fileCount, 1);
    const std::vector<size_t> sizes = fileSizes(rng, totalBytes, fileCount, 1);
    constexpr std::array<std::string_view, 5> projects = {"api-server", "web-app", "tools", "infra", "notes"};
    std::string text;
    for (size_t i = 0; i < fileCount; ++i) {
        std::string_view project = projects[i % projects.size()];
        std::string cwd = "/home/dev/work/" + std::string(project);
        std::string slug = "-home-dev-work-" + std::string(project);
        std::string sid;
        appendUUID(sid, rng);
        text.clear();
        appendClaudeSession(text, rng, sizes[i], sid, cwd, stats, shape);
        std::string path = (std::filesystem::path(projectsRoot) / slug / (sid + ".jsonl")).string();
        writeFile(path, text);
        stats.files.push_back(path);
    }
    return stats;
}

namespace {

constexpr std::array<std::string_view, 3> codexModels = {"gpt-5-codex", "gpt-5", "gpt-5-codex-mini"};

/// The five cumulative or per-call counts of a Codex token count.
struct CodexUsage {
    uint64_t input = 0, cached = 0, cacheWrite = 0, output = 0, reasoning = 0;
};

// total_tokens is written as input + output; cached and reasoning counts are not added to it.
void appendCodexUsage(std::string& out, const CodexUsage& u) {
    out += "{\"input_tokens\":";
    appendInt(out, u.input);
    out += ",\"cached_input_tokens\":";
    appendInt(out, u.cached);
    out += ",\"output_tokens\":";
    appendInt(out, u.output);
    out += ",\"reasoning_output_tokens\":";
    appendInt(out, u.reasoning);
    out += ",\"total_tokens\":";
    appendInt(out, u.input + u.output);
    out += '}';
}

// State for one Codex rollout: the clock, the cumulative token totals, and the two rate-limit
// percentages that only grow through the session.
struct RolloutWriter {
    std::string& out;
    Rng& rng;
    std::string_view sid;
    std::string_view cwd;
    GeneratedLogs& stats;
    double time;
    CodexUsage total;
    double primaryUsed = 0;
    double secondaryUsed = 0;

    /// Opens a line: time stamp, type, then the payload object's opening brace.
    void open(std::string_view type) {
        out += "{\"timestamp\":\"";
        appendISOTime(out, time);
        out += "\",\"type\":\"";
        out += type;
        out += "\",\"payload\":{";
        // The clock moves after the line's stamp is written, so anything stamped inside the
        // payload is already later.
        time += static_cast<double>(rng.between(50, 20'000)) / 1000.0;
    }

    void close() {
        out += "}}\n";
        ++stats.lines;
    }

    // The payload's own timestamp is written after open() moved the clock, so it differs from the
    // line's stamp.
    void header() {
        open("session_meta");
        out += "\"id\":\"";
        out += sid;
        out += "\",\"timestamp\":\"";
        appendISOTime(out, time);
        out += "\",\"cwd\":\"";
        out += cwd;
        out += "\",\"originator\":\"codex_cli_rs\",\"cli_version\":\"0.46.0\",\"instructions\":null,"
               "\"source\":\"cli\",\"model_provider\":\"openai\",\"creator_account_id\":\"acct-";
        appendHex(out, rng, 12);
        out += "\",\"git\":{\"commit_hash\":\"";
        appendHex(out, rng, 40);
        out += "\",\"branch\":\"main\"}";
        close();
    }

    void turnContext(std::string_view model) {
        open("turn_context");
        out += "\"cwd\":\"";
        out += cwd;
        out += "\",\"approval_policy\":\"on-request\",\"sandbox_policy\":{\"mode\":\"workspace-write\","
               "\"network_access\":false},\"model\":\"";
        out += model;
        out += "\",\"effort\":\"medium\",\"summary\":\"auto\"";
        close();
    }

    // Two lines per prompt, a response item and an event, each with its own independent prose.
    void userMessage() {
        open("response_item");
        out += "\"type\":\"message\",\"role\":\"user\",\"content\":[{\"type\":\"input_text\",\"text\":\"";
        appendProse(out, rng, rng.between(20, 1'500));
        out += "\"}]";
        close();
        open("event_msg");
        out += "\"type\":\"user_message\",\"message\":\"";
        appendProse(out, rng, rng.between(20, 600));
        out += "\",\"images\":[]";
        close();
    }

    void reasoning() {
        open("response_item");
        out += "\"type\":\"reasoning\",\"summary\":[{\"type\":\"summary_text\",\"text\":\"";
        appendProse(out, rng, rng.between(40, 600));
        out += "\"}],\"content\":null,\"encrypted_content\":\"gAAAA";
        appendHex(out, rng, rng.between(800, 6'000));
        out += '"';
        close();
        open("event_msg");
        out += "\"type\":\"agent_reasoning\",\"text\":\"";
        appendProse(out, rng, rng.between(40, 600));
        out += '"';
        close();
    }

    // The arguments value is JSON escaped inside a JSON string. The call line and its output share
    // one call id. Output sizes follow rolls under 70 (100–3,000 bytes), under 96 (3,000–30,000)
    // and the rest (30,000–200,000).
    void toolCall() {
        std::string callID = "call_";
        appendHex(callID, rng, 24);
        open("response_item");
        out += "\"type\":\"function_call\",\"name\":\"shell\",\"arguments\":\"{\\\"command\\\":[\\\"bash\\\","
               "\\\"-lc\\\",\\\"";
        appendProse(out, rng, rng.between(10, 300));
        out += "\\\"]}\",\"call_id\":\"";
        out += callID;
        out += '"';
        close();
        open("response_item");
        out += "\"type\":\"function_call_output\",\"call_id\":\"";
        out += callID;
        out += "\",\"output\":\"{\\\"output\\\":\\\"";
        uint64_t roll = rng.below(100);
        appendProse(out, rng, roll < 70 ? rng.between(100, 3'000) : roll < 96 ? rng.between(3'000, 30'000)
                                                                              : rng.between(30'000, 200'000));
        out += "\\\",\\\"metadata\\\":{\\\"exit_code\\\":0}}\"";
        close();
    }

    void agentMessage() {
        open("response_item");
        out += "\"type\":\"message\",\"role\":\"assistant\",\"content\":[{\"type\":\"output_text\",\"text\":\"";
        appendProse(out, rng, rng.between(40, 3'000));
        out += "\"}]";
        close();
    }

    // Writes no line of its own; it appends a rate_limits member inside the token-count payload.
    // Each call raises primary by 0–2.9 and secondary by 0–0.4, capped at 100. The reset times are
    // the clock plus 9,000 and 400,000 seconds.
    void rateLimits() {
        primaryUsed = std::min(100.0, primaryUsed + static_cast<double>(rng.below(30)) / 10.0);
        secondaryUsed = std::min(100.0, secondaryUsed + static_cast<double>(rng.below(5)) / 10.0);
        char buffer[96];
        int n = std::snprintf(buffer, sizeof buffer, "\"primary\":{\"used_percent\":%.1f,\"window_minutes\":300,",
                              primaryUsed);
        out += "\"rate_limits\":{";
        out.append(buffer, static_cast<size_t>(n));
        out += "\"resets_at\":";
        appendInt(out, static_cast<uint64_t>(time) + 9'000);
        n = std::snprintf(buffer, sizeof buffer, "},\"secondary\":{\"used_percent\":%.1f,\"window_minutes\":10080,",
                          secondaryUsed);
        out.append(buffer, static_cast<size_t>(n));
        out += "\"resets_at\":";
        appendInt(out, static_cast<uint64_t>(time) + 400'000);
        out += "},\"plan_type\":\"plus\"}";
    }

    /// A token count for one call; `repeat` reports the same totals again (no new call).
    void tokenCount(bool repeat) {
        // On a repeat, last stays all zeros and the totals do not change, so the line adds no
        // usage line.
        CodexUsage last;
        if (!repeat) {
            last.input = rng.between(2'000, 120'000);
            // Input 10,000 with a divisor of 4 gives 7,500 cached tokens, since cached = input −
            // input / divisor.
            last.cached = rng.chance(0.8) ? last.input - last.input / rng.between(2, 20) : 0;
            last.output = rng.between(10, 4'000);
            // Reasoning never exceeds output.
            last.reasoning = rng.chance(0.6) ? rng.between(0, last.output) : 0;
            total.input += last.input;
            total.cached += last.cached;
            total.output += last.output;
            total.reasoning += last.reasoning;
            ++stats.usageLines;
        }
        open("event_msg");
        out += "\"type\":\"token_count\",\"info\":{\"total_token_usage\":";
        appendCodexUsage(out, total);
        out += ",\"last_token_usage\":";
        appendCodexUsage(out, last);
        out += ",\"model_context_window\":272000},";
        rateLimits();
        close();
    }
};

}  // namespace

// The header comes once and the budget is checked only between turns. Each turn restates the
// model, which switches 5% of the time. It has 1–8 steps, tool calls on all but the last and an
// answer on the last, and each step ends with a token count, repeated 10% of the time.
void appendCodexRollout(std::string& out, Rng& rng, size_t bytes, std::string_view sessionID,
                        std::string_view cwd, GeneratedLogs& stats) {
    const size_t start = out.size();
    RolloutWriter w{out, rng, sessionID, cwd, stats, 1'760'000'000.0 + static_cast<double>(rng.below(60 * 86'400)),
                    {}, 0, 0};
    w.header();
    std::string_view model = codexModels[rng.below(codexModels.size())];
    while (out.size() - start < bytes) {
        if (rng.chance(0.05)) model = codexModels[rng.below(codexModels.size())];
        w.turnContext(model);
        w.userMessage();
        uint64_t steps = rng.between(1, 8);
        for (uint64_t step = 0; step < steps; ++step) {
            if (rng.chance(0.6)) w.reasoning();
            if (step + 1 < steps) {
                w.toolCall();
            } else {
                w.agentMessage();
            }
            w.tokenCount(false);
            if (rng.chance(0.1)) w.tokenCount(true);
        }
    }
    stats.bytes += static_cast<int64_t>(out.size() - start);
}

// The same sizing and layout as the corpus's plain rollouts, but with no archives and no file
// times set.
GeneratedLogs writeCodexSessions(const std::string& sessionsRoot, size_t totalBytes, size_t fileCount,
                                 uint64_t seed) {
    Rng rng(seed);
    GeneratedLogs stats;
    fileCount = std::max<size_t>(fileCount, 1);
    const std::vector<size_t> sizes = fileSizes(rng, totalBytes, fileCount, 1);
    constexpr std::array<std::string_view, 4> projects = {"api-server", "web-app", "tools", "infra"};
    std::string text;
    for (size_t i = 0; i < fileCount; ++i) {
        std::string sid;
        appendUUID(sid, rng);
        std::string cwd = "/home/dev/work/" + std::string(projects[i % projects.size()]);
        text.clear();
        appendCodexRollout(text, rng, sizes[i], sid, cwd, stats);
        const RolloutPlace place = codexRolloutPlace(i, sid);
        std::string path = (std::filesystem::path(sessionsRoot) / place.day / place.name).string();
        writeFile(path, text);
        stats.files.push_back(path);
    }
    return stats;
}

namespace {

constexpr std::array<std::string_view, 2> geminiModels = {"gemini-2.5-pro", "gemini-2.5-flash"};

// User messages carry no tokens or model. Replies carry input of 1,000–60,000, cached tokens below
// the input half the time, a model drawn per reply, and tool and total always written as 0.
void appendGeminiMessage(std::string& out, Rng& rng, std::string_view id, bool reply, double time) {
    out += "{\"id\":\"";
    out += id;
    out += "\",\"timestamp\":\"";
    appendISOTime(out, time);
    out += "\",\"type\":\"";
    out += reply ? "gemini" : "user";
    out += "\",\"content\":\"";
    appendProse(out, rng, rng.between(20, reply ? 3'000 : 800));
    out += '"';
    if (reply) {
        uint64_t input = rng.between(1'000, 60'000);
        out += ",\"thoughts\":[],\"tokens\":{\"input\":";
        appendInt(out, input);
        out += ",\"output\":";
        appendInt(out, rng.between(10, 3'000));
        out += ",\"cached\":";
        appendInt(out, rng.chance(0.5) ? rng.below(input) : 0);
        out += ",\"thoughts\":";
        appendInt(out, rng.between(0, 800));
        out += ",\"tool\":0,\"total\":0},\"model\":\"";
        out += geminiModels[rng.below(geminiModels.size())];
        out += '"';
    }
    out += '}';
}

}  // namespace

// The whole chat is one JSON document, so it counts as a single line, with one usage line per
// turn. Each reply is stamped 5 s after its prompt, and turns are 10–600 s apart.
std::string geminiChatDocument(Rng& rng, size_t turns, std::string_view sessionID, GeneratedLogs& stats) {
    double time = 1'760'000'000.0 + static_cast<double>(rng.below(60 * 86'400));
    std::string out = "{\"sessionId\":\"";
    out += sessionID;
    out += "\",\"projectHash\":\"";
    appendHex(out, rng, 64);
    out += "\",\"startTime\":\"";
    appendISOTime(out, time);
    out += "\",\"messages\":[";
    for (size_t i = 0; i < turns; ++i) {
        if (i > 0) out += ',';
        std::string id;
        appendUUID(id, rng);
        appendGeminiMessage(out, rng, id, false, time);
        out += ',';
        id.clear();
        appendUUID(id, rng);
        appendGeminiMessage(out, rng, id, true, time + 5);
        time += static_cast<double>(rng.between(10, 600));
        ++stats.usageLines;
    }
    out += "]}";
    stats.lines += 1;
    stats.bytes += static_cast<int64_t>(out.size());
    return out;
}

// The first line is a header. chat mirrors the messages the journal currently shows, so rewinds
// and removals can only name ids that are still there.
void appendGeminiJournal(std::string& out, Rng& rng, size_t bytes, std::string_view sessionID,
                         GeneratedLogs& stats) {
    const size_t start = out.size();
    double time = 1'760'000'000.0 + static_cast<double>(rng.below(60 * 86'400));
    out += "{\"sessionId\":\"";
    out += sessionID;
    out += "\",\"projectHash\":\"";
    appendHex(out, rng, 64);
    out += "\"}\n";
    ++stats.lines;
    // The chat as the journal shows it: message ids in order, and whether each is a reply.
    std::vector<std::pair<std::string, bool>> chat;
    while (out.size() - start < bytes) {
        std::string id;
        appendUUID(id, rng);
        appendGeminiMessage(out, rng, id, false, time);
        out += '\n';
        chat.emplace_back(id, false);
        id.clear();
        appendUUID(id, rng);
        // A reply is often written first without tokens, then replaced whole once it finished.
        if (rng.chance(0.5)) {
            out += "{\"id\":\"";
            out += id;
            out += "\",\"type\":\"gemini\",\"content\":\"\"}\n";
            ++stats.lines;
        }
        appendGeminiMessage(out, rng, id, true, time + 5);
        out += '\n';
        // Counts the prompt line and the finished reply line; the placeholder was counted on its
        // own.
        stats.lines += 2;
        ++stats.usageLines;  // a reply spent its tokens, whatever a later rewind or patch shows
        chat.emplace_back(id, true);
        time += static_cast<double>(rng.between(10, 600));
        if (chat.size() > 4 && rng.chance(0.05)) {
            // Rewind to an earlier user prompt.
            size_t keep = 2 * rng.below(chat.size() / 2);
            out += "{\"$rewindTo\":\"";
            out += chat[keep].first;
            out += "\"}\n";
            ++stats.lines;
            chat.resize(keep + 1);
        } else if (chat.size() > 4 && rng.chance(0.03)) {
            out += "{\"$patch\":{\"removeIds\":[\"";
            // This runs right after a reply was pushed, so it always removes the reply just
            // written.
            out += chat.back().first;
            out += "\"]}}\n";
            ++stats.lines;
            chat.pop_back();
        }
    }
    stats.bytes += static_cast<int64_t>(out.size() - start);
}

namespace {

// Replies named r0, r1 and so on by index, with tokens and no content, so that the replay records
// dominate the size.
void appendShortReply(std::string& out, Rng& rng, size_t index, double time) {
    out += "{\"id\":\"r";
    appendInt(out, index);
    out += "\",\"type\":\"gemini\",\"timestamp\":\"";
    appendISOTime(out, time);
    out += "\",\"tokens\":{\"input\":";
    appendInt(out, rng.between(1'000, 60'000));
    out += ",\"output\":";
    appendInt(out, rng.between(10, 3'000));
    out += "},\"model\":\"";
    out += geminiModels[rng.below(geminiModels.size())];
    out += "\"}";
}

}  // namespace

// Builds chats whose cost lies in replaying records. The document shapes hold one JSON object,
// optionally with 10 updates per message naming random existing ids. The journal shapes write one
// reply per line, then empty patches, rewinds to the last reply, removals of the first half, or
// new replies each undone by a rewind.
std::string geminiReplayChat(GeminiReplayShape shape, size_t messages, Rng& rng, GeneratedLogs& stats) {
    using Shape = GeminiReplayShape;
    const bool document = shape == Shape::documentOnly || shape == Shape::documentUpdates;
    const double start = 1'760'000'000.0;
    std::string out;
    if (document) out += "{\"sessionId\":\"s\",\"messages\":[";
    for (size_t i = 0; i < messages; ++i) {
        if (document && i > 0) out += ',';
        appendShortReply(out, rng, i, start + static_cast<double>(i));
        if (!document) out += '\n';
    }
    // Every reply spent tokens, including those later removed or rewound.
    size_t spent = messages;
    size_t records = 0;
    const std::string last = "\"r" + std::to_string(messages - 1) + "\"";
    switch (shape) {
    case Shape::documentOnly:
        out += "]}";
        break;
    case Shape::documentUpdates:
        out += "],\"$patch\":{\"updates\":[";
        for (size_t i = 0; i < 10 * messages; ++i) {
            out += i > 0 ? ",{\"id\":\"r" : "{\"id\":\"r";
            appendInt(out, rng.below(messages));
            out += "\",\"type\":\"gemini\"}";
        }
        out += "]}}";
        break;
    case Shape::journalEmptyPatches:
        for (; records < 10 * messages; ++records) out += "{\"$patch\":{}}\n";
        break;
    case Shape::journalRewindsToLast:
        for (; records < 5 * messages; ++records) out += "{\"$rewindTo\":" + last + "}\n";
        break;
    case Shape::journalRemovals:
        for (; records < messages / 2; ++records) {
            out += "{\"$patch\":{\"removeIds\":[\"r";
            appendInt(out, records);
            out += "\"]}}\n";
        }
        break;
    case Shape::journalPutAndRewind:
        for (; records < 5 * messages; ++records) {
            appendShortReply(out, rng, messages + records, start + static_cast<double>(messages + records));
            out += "\n{\"$rewindTo\":" + last + "}\n";
        }
        // Each round writes a reply and a rewind, so 4 messages give 20 rounds, 24 usage lines and
        // 4 + 40 = 44 lines.
        spent += records;
        records *= 2;
        break;
    }
    stats.bytes += static_cast<int64_t>(out.size());
    stats.lines += document ? 1 : static_cast<int64_t>(messages + records);
    stats.usageLines += static_cast<int64_t>(spent);
    return out;
}

ScratchDir::ScratchDir(std::string_view prefix) {
    const char* tmp = std::getenv("TMPDIR");
    // Uses TMPDIR when it is set and non-empty, else /tmp; mkdtemp fills in the X's in place.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + std::string(prefix) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create " + pattern);
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // The error_code form keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace tolvane::synthetic
