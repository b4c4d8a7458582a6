#include "TolvaneCore/usage/ClaudeScanner.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "TolvaneCore/usage/ByteSearch.hpp"
#include "TolvaneCore/base/FastTime.hpp"
#include "TolvaneCore/base/Hash.hpp"
#include "TolvaneCore/base/JsonAccess.hpp"
#include "TolvaneCore/usage/LineSource.hpp"
#include "TolvaneCore/base/Saturating.hpp"
#include "TolvaneCore/base/Text.hpp"

namespace tolvane::ClaudeScanner {

namespace {

using simdjson::dom::element;

constexpr std::string_view typePrefix = "{\"type\":\"";
constexpr std::string_view assistantPrefix = "{\"type\":\"assistant\"";
/// Title, summary and relocation lines this long or longer are skipped unread.
constexpr size_t longTypedLine = 262'144;
constexpr int titleWidth = 72;
/// A worker's parser keeps the memory of the longest line it parsed; beyond this it is let go.
constexpr size_t parserMemoryKept = 16 << 20;

/// Whether a call's four counters add up to something other than 0. Counters whose sum leaves the
/// 64-bit range are not a real call: the event is dropped rather than stored with an unusable total.
bool hasUsage(const Tokens& t) {
    int64_t sum;
    if (__builtin_add_overflow(t.input, t.output, &sum) || __builtin_add_overflow(sum, t.cacheRead, &sum) ||
        __builtin_add_overflow(sum, t.cacheWrite, &sum)) {
        return false;
    }
    return sum != 0;
}

/// The shortest decimal text that reads back as `value`, with ".0" after a whole number.
void appendDecimal(std::string& out, double value) {
    char buffer[512];
    // Fixed notation, not the default form that would write 1.7e+09; any double fits the buffer.
    char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
    out.append(buffer, end);
    if (std::isfinite(value) && std::find(buffer, end, '.') == end) out += ".0";
}

class Scan {
public:
    Scan(const FileTask& task, const std::string& sid, FileScanResult& result, SessionPatch& patch,
         simdjson::dom::parser& parser)
        : task_(task), sid_(sid), result_(result), patch_(patch), parser_(parser) {}

    bool changed() const { return changed_; }

    void line(std::string_view line) {
        if (line.starts_with(typePrefix)) {
            if (line.starts_with(assistantPrefix)) return assistant(line);
            if (line.size() >= longTypedLine) return;
            // A type named plainly that is not read needs no parse; a name spelled with escapes may be any.
            const std::string_view type = line.substr(typePrefix.size());
            const size_t nameEnd = type.find('"');
            if (nameEnd != std::string_view::npos && type.substr(0, nameEnd).find('\\') == std::string_view::npos &&
                !isReadKind(type.substr(0, nameEnd + 1))) {
                return;
            }
            return anyKind(line);
        }
        if (mayHoldRecord(line)) anyKind(line);
    }

private:
    /// Whether a line that does not begin with the type member may hold a line this scanner reads: a
    /// usage object (the calls), a type member naming a kind that is read, or an escape that may
    /// spell either. One pass over the line finds all three, whatever white space surrounds the
    /// colons and wherever the members lie.
    static bool mayHoldRecord(std::string_view line) {
        return anyNameOrEscapeStart(line, [line](size_t at) {
            if (line[at] == '\\') return escapedPrintableAt(line, at);
            if (line[at + 1] == 'u') {
                const auto value = memberValueAt(line, at, "\"usage\"");
                return value && value->starts_with('{');
            }
            const auto value = memberValueAt(line, at, "\"type\"");
            return value && value->starts_with('"') && isReadKind(value->substr(1));
        });
    }

    /// Whether a type name, followed by its closing quote, names a kind of line this scanner reads.
    static bool isReadKind(std::string_view nameAndQuote) {
        for (std::string_view kind :
             {"assistant\"", "custom-title\"", "ai-title\"", "summary\"", "last-prompt\"", "relocated\""}) {
            if (nameAndQuote.starts_with(kind)) return true;
        }
        return false;
    }

    /// A line of any spelling, read by its parsed type.
    void anyKind(std::string_view line) {
        std::optional<element> root = parseObject(line);
        if (!root) return;
        std::optional<std::string_view> type = Json::str(*root, "type");
        if (!type) return;
        if (*type == "assistant") return assistant(*root);
        if (line.size() >= longTypedLine) return;
        if (*type == "custom-title") return setTitle(Json::str(*root, "customTitle"), 3);
        if (*type == "ai-title") return setTitle(Json::str(*root, "aiTitle"), 2);
        if (*type == "summary") return setTitle(Json::str(*root, "summary"), 1);
        if (*type == "last-prompt") {
            if (patch_.titleRank == 0) setTitle(Json::str(*root, "lastPrompt"), 0);
            return;
        }
        if (*type == "relocated") relocated(*root);
    }

    /// The line parsed in place (the line reader leaves padding after it), when it is an object.
    std::optional<element> parseObject(std::string_view line) {
        element root;
        if (parser_.parse(line.data(), line.size(), false).get(root) != simdjson::SUCCESS) return std::nullopt;
        if (!root.is_object()) return std::nullopt;
        return root;
    }

    void setTitle(std::optional<std::string_view> title, int64_t rank) {
        if (!title || title->empty()) return;
        if (rank < patch_.titleRank && patch_.title) return;
        patch_.title = Text::titleLine(*title, titleWidth);
        patch_.titleRank = rank;
        changed_ = true;
    }

    void relocated(element root) {
        if (std::optional<std::string_view> cwd = Json::str(root, "relocatedCwd")) {
            patch_.project = std::string(*cwd);
            changed_ = true;
        }
    }

    void assistant(std::string_view line) {
        if (std::optional<element> root = parseObject(line)) assistant(*root);
    }

    void assistant(element root) {
        std::optional<std::string_view> type = Json::str(root, "type");
        if (!type || *type != "assistant") return;
        std::optional<element> message = Json::objectElement(root, "message");
        if (!message) return;
        std::optional<element> usage = Json::objectElement(*message, "usage");
        std::optional<std::string_view> model = Json::str(*message, "model");
        if (!usage || !model || *model == "<synthetic>") return;
        // Counters no tool writes make the line unreadable, like a garbled one: it sets nothing.
        std::optional<Tokens> counters = tokens(*usage);
        if (!counters) return;

        double ts = task_.mtime;
        if (std::optional<std::string_view> text = Json::str(root, "timestamp")) {
            if (std::optional<double> parsed = FastTime::parseISO(*text)) ts = *parsed;
        }
        if (!patch_.project) {
            if (std::optional<std::string_view> cwd = Json::str(root, "cwd")) {
                patch_.project = std::string(*cwd);
                changed_ = true;
            }
        }

        keyText_.clear();
        if (std::optional<std::string_view> id = Json::str(*message, "id")) {
            keyText_.append("m:").append(*id);
        } else if (std::optional<std::string_view> request = Json::str(root, "requestId")) {
            keyText_.append("r:").append(*request);
        } else if (std::optional<std::string_view> uuid = Json::str(root, "uuid")) {
            keyText_.append("u:").append(*uuid);
        } else {
            keyText_.append("u:").append(task_.path).append("#");
            appendDecimal(keyText_, ts);
        }

        if (hasUsage(*counters)) emit(fnv1a64(keyText_), ts, *model, *counters);
        iterations(*usage, ts);
    }

    /// Further model calls of the same message, listed in usage.iterations. An entry that fails a test,
    /// unreadable counters included, is skipped alone.
    void iterations(element usage, double ts) {
        element list;
        if (usage["iterations"].get(list) != simdjson::SUCCESS || !list.is_array()) return;
        simdjson::dom::array entries = list.get_array().value_unsafe();
        for (element entry : entries) {
            if (!entry.is_object()) return;  // only an array of objects counts
        }
        const size_t baseLength = keyText_.size();
        size_t index = 0;
        for (element entry : entries) {
            std::optional<std::string_view> type = Json::str(entry, "type");
            std::optional<std::string_view> model = Json::str(entry, "model");
            if (type && *type != "message" && model) {
                std::optional<Tokens> counters = tokens(entry);
                if (counters && hasUsage(*counters)) {
                    keyText_.append(":it");
                    char digits[24];
                    keyText_.append(digits, std::to_chars(digits, digits + sizeof digits, index).ptr);
                    emit(fnv1a64(keyText_), ts, *model, *counters);
                    keyText_.resize(baseLength);
                }
            }
            ++index;
        }
    }

    void emit(int64_t key, double ts, std::string_view model, const Tokens& counters) {
        result_.events.push_back(UsageEvent{key, sid_, ts, std::string(model), counters});
    }

    const FileTask& task_;
    const std::string& sid_;
    FileScanResult& result_;
    SessionPatch& patch_;
    simdjson::dom::parser& parser_;
    bool changed_ = false;
    std::string keyText_;
};

}  // namespace

std::optional<Tokens> tokens(element usage) {
    std::optional<int64_t> input = Json::count(usage, "input_tokens");
    std::optional<int64_t> output = Json::count(usage, "output_tokens");
    std::optional<int64_t> cacheRead = Json::count(usage, "cache_read_input_tokens");
    std::optional<int64_t> creation = Json::count(usage, "cache_creation_input_tokens");
    std::optional<int64_t> fiveMinutes = 0;
    std::optional<int64_t> oneHour = 0;
    if (std::optional<element> split = Json::objectElement(usage, "cache_creation")) {
        fiveMinutes = Json::count(*split, "ephemeral_5m_input_tokens");
        oneHour = Json::count(*split, "ephemeral_1h_input_tokens");
    }
    std::optional<int64_t> thinking = 0;
    if (std::optional<element> details = Json::objectElement(usage, "output_tokens_details")) {
        thinking = Json::count(*details, "thinking_tokens");
    }
    if (!input || !output || !cacheRead || !creation || !fiveMinutes || !oneHour || !thinking) return std::nullopt;
    Tokens t;
    t.input = *input;
    t.output = *output;
    t.cacheRead = *cacheRead;
    t.cacheWrite = std::max(*creation, saturatingAdd(*fiveMinutes, *oneHour));
    t.cacheWrite1h = std::min(t.cacheWrite, *oneHour);
    t.reasoning = *thinking;
    return t;
}

SessionRef sessionID(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    size_t projects = parts.size();
    for (size_t i = parts.size(); i-- > 0;) {
        if (parts[i] == "projects") {
            projects = i;
            break;
        }
    }
    if (projects < parts.size() && parts.size() - projects >= 3) {
        std::string_view sid = parts[projects + 2];
        if (sid.ends_with(".jsonl")) sid.remove_suffix(6);
        return {std::string(sid), std::string(parts[projects + 1])};
    }
    std::string_view name = parts.empty() ? std::string_view() : parts.back();
    if (size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    return {std::string(name), std::string()};
}

FileScanResult scan(const FileTask& task) {
    FileScanResult result;
    result.task = task;
    result.newOffset = task.offset;
    result.replaceExisting = task.offset == 0;
    auto fail = [&](std::string text) {
        // Lines may have been handed over before a read failed: a log that cannot be read gives nothing.
        result.events.clear();
        result.sessions.clear();
        result.newOffset = task.offset;
        result.error = std::move(text);
    };
    try {
        thread_local simdjson::dom::parser parser;
        SessionRef ref = sessionID(task.path);
        SessionPatch patch(ref.sid);
        Scan scan(task, ref.sid, result, patch, parser);
        result.newOffset = LineSource::forEachPlainLine(task.path, task.offset,
                                                        [&](std::string_view line, int64_t) { scan.line(line); });
        bool changed = scan.changed();
        if (!patch.project && task.offset == 0 && !ref.slug.empty() && !result.events.empty()) {
            patch.project = ref.slug;
            changed = true;
        }
        if (changed || !result.events.empty()) result.sessions.emplace(ref.sid, std::move(patch));
        if (parser.capacity() > parserMemoryKept) parser = simdjson::dom::parser();
    } catch (const std::exception& e) {
        fail(e.what());
    } catch (...) {
        fail("未知错误");
    }
    return result;
}

}  // namespace tolvane::ClaudeScanner
