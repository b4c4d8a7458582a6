#include "TolvaneCore/usage/CodexScanner.hpp"

#include <algorithm>
#include <charconv>
#include <exception>
#include <limits>

#include <nlohmann/json.hpp>

#include "TolvaneCore/usage/ByteSearch.hpp"
#include "TolvaneCore/base/FastTime.hpp"
#include "TolvaneCore/base/Hash.hpp"
#include "TolvaneCore/base/JsonAccess.hpp"
#include "TolvaneCore/base/JsonRead.hpp"
#include "TolvaneCore/usage/LineSource.hpp"
#include "TolvaneCore/base/Saturating.hpp"
#include "TolvaneCore/base/Text.hpp"

namespace tolvane::CodexScanner {

namespace {

using simdjson::dom::element;

constexpr std::string_view tokenCountMarker = "\"token_count\"";
constexpr std::string_view turnContextMarker = "\"type\":\"turn_context\"";
constexpr std::string_view sessionMetaMarker = "\"type\":\"session_meta\"";
constexpr std::string_view looseSessionMetaMarker = "\"session_meta\"";

/// What the first members of a line name, when they are written as Codex writes them: compact
/// scalar members ("timestamp", "ordinal", "type", ...) and then `"payload":{`, whose type member
/// comes first in most kinds (`"payload":{"type":"<name>"`).
struct CompactHead {
    std::string_view type;
    std::optional<std::string_view> payloadType;
};

/// Reads the head of a compact line without parsing it; none when the line begins in any other way
/// (white space, escapes, no type before the payload).
std::optional<CompactHead> compactHead(std::string_view line) {
    constexpr int membersRead = 8;
    size_t i = 0;
    auto at = [&](std::string_view text) {
        if (line.substr(i, text.size()) != text) return false;
        i += text.size();
        return true;
    };
    // A string without escapes, from the opening quote on.
    auto plainString = [&]() -> std::optional<std::string_view> {
        if (!at("\"")) return std::nullopt;
        const size_t end = line.find('"', i);
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view value = line.substr(i, end - i);
        if (value.find('\\') != std::string_view::npos) return std::nullopt;
        i = end + 1;
        return value;
    };
    if (!at("{")) return std::nullopt;
    CompactHead head;
    for (int m = 0; m < membersRead; ++m) {
        if (m > 0 && !at(",")) return std::nullopt;
        const auto key = plainString();
        if (!key || !at(":")) return std::nullopt;
        if (*key == "payload") {
            if (head.type.empty() || !at("{")) return std::nullopt;
            if (at("\"type\":")) {
                head.payloadType = plainString();
                if (!head.payloadType) return std::nullopt;
            }
            return head;
        }
        if (i < line.size() && line[i] == '"') {
            const auto value = plainString();
            if (!value) return std::nullopt;
            if (*key == "type") head.type = *value;
        } else {
            const size_t start = i;
            while (i < line.size() && ((line[i] >= '0' && line[i] <= '9') || line[i] == '-')) ++i;
            if (i == start) return std::nullopt;  // only strings and integers are read past
        }
    }
    return std::nullopt;
}

simdjson::dom::parser& threadParser() {
    thread_local simdjson::dom::parser parser;
    return parser;
}

/// Whether `marker` occurs within the first `window` bytes of `line`.
bool markerWithin(std::string_view line, std::string_view marker, size_t window) {
    const size_t n = std::min(line.size(), window);
    return findBytes(line.substr(0, n), marker) != nullptr;
}

/// The member `key` when it is a JSON number (booleans are not numbers here).
std::optional<element> numberMember(element object, std::string_view key) {
    element value;
    if (object[key].get(value) != simdjson::SUCCESS || !value.is_number()) return std::nullopt;
    return value;
}

/// The "payload" object of a line that parses as a JSON object. The element lives until the
/// thread's parser parses again.
std::optional<element> parsedPayload(std::string_view line) {
    element doc;
    if (threadParser().parse(line.data(), line.size(), false).get(doc) != simdjson::SUCCESS) return std::nullopt;
    if (!doc.is_object()) return std::nullopt;
    return Json::objectElement(doc, "payload");
}

/// The five counters of a token-usage object; none when one is negative or beyond the signed 64-bit
/// range (the line is then unreadable).
std::optional<TokenVector> tokenVector(element usage) {
    static constexpr std::string_view keys[] = {"input_tokens", "cached_input_tokens", "cache_write_input_tokens",
                                                "output_tokens", "reasoning_output_tokens"};
    static_assert(std::size(keys) == std::tuple_size_v<TokenVector>);
    TokenVector v{};
    for (size_t i = 0; i < v.size(); ++i) {
        const std::optional<int64_t> count = Json::count(usage, keys[i]);
        if (!count) return std::nullopt;
        v[i] = *count;
    }
    return v;
}

/// "[100, 40, 0, 10, 5]"
void appendVector(std::string& out, const TokenVector& v) {
    out.push_back('[');
    for (size_t i = 0; i < v.size(); ++i) {
        if (i > 0) out.append(", ");
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, v[i]).ptr;
        out.append(digits, end);
    }
    out.push_back(']');
}

/// Byte length of the first `count` characters (code points) of UTF-8 text, or none when the text
/// has fewer.
std::optional<size_t> bytesOfChars(std::string_view text, size_t count) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen == count) return i;
        ++seen;
    }
    if (seen == count) return text.size();
    return std::nullopt;
}

/// One scan of one file: the per-line handler and what it builds up.
class Scan {
public:
    Scan(const FileTask& task, const RootOf& rootOf, State state, FileScanResult& result)
        : task_(task), rootOf_(rootOf), state_(std::move(state)), result_(result),
          pathSid_(sessionID(task.path)), patch_(state_.sid ? *state_.sid : pathSid_) {}

    void handle(std::string_view line, bool truncated) {
        if (line.empty()) return;
        if (const auto head = compactHead(line)) {
            // A line as Codex writes it names its kind in its first bytes, however long the line. An
            // event whose payload does not begin with its type is looked through for a token count's.
            if (head->payloadType) return dispatch(line, truncated, head->type, *head->payloadType);
            if (head->type == "event_msg" && (findBytes(line, tokenCountMarker) || hasEscapedPrintable(line)))
                return tokenCount(line, truncated);
            return dispatch(line, truncated, head->type, {});
        }
        if (!truncated && line.size() >= 2) {
            // Any other spelling (white space, other member order, escapes) is told by parsing it.
            element doc;
            if (threadParser().parse(line.data(), line.size(), false).get(doc) != simdjson::SUCCESS) return;
            if (!doc.is_object()) return;
            const auto payload = Json::objectElement(doc, "payload");
            // Copies: the handlers parse the line again (the few lines of these kinds cost that, not
            // the many others), which ends the views into this parse.
            const std::string type(Json::str(doc, "type").value_or(std::string_view()));
            const std::string payloadType(payload ? Json::str(*payload, "type").value_or(std::string_view()) : std::string_view());
            return dispatch(line, truncated, type, payloadType);
        }
        // A cut-off line of another spelling: the markers within its first bytes tell its kind.
        if (markerWithin(line, tokenCountMarker, 400)) {
            tokenCount(line, truncated);
        } else if (markerWithin(line, turnContextMarker, 200)) {
            turnContext(line, truncated);
        } else if (!state_.sid && markerWithin(line, sessionMetaMarker, 200)) {
            sessionHeader(line, truncated);
        }
    }

    /// Fills the quota's account, saves the state and adds the session patch.
    void finish() {
        // Usage records count only in a log without token counts, which otherwise hold the same calls.
        if (!state_.tokenCounts) {
            for (UsageEvent& event : records_) result_.events.push_back(std::move(event));
        }
        records_.clear();
        if (result_.quota && result_.quota->account.empty() && state_.account)
            result_.quota->account = *state_.account;
        result_.state = state_.encode();
        if (changed_ || !result_.events.empty()) {
            std::string sid = patch_.sid;
            result_.sessions.insert_or_assign(std::move(sid), std::move(patch_));
        }
    }

private:
    void dispatch(std::string_view line, bool truncated, std::string_view type, std::string_view payloadType) {
        if (payloadType == "token_count") return tokenCount(line, truncated);
        if (type == "turn_context") return turnContext(line, truncated);
        if (type == "session_meta") {
            if (!state_.sid) sessionHeader(line, truncated);
            return;
        }
        if (type == "token_usage_record") usageRecord(line, truncated);
    }

    /// Whether a line replays a sub-agent's parent: its number lies before the sub-agent's first own line.
    bool replayed(element doc) const {
        if (!state_.historyStart) return false;
        const auto ordinal = numberMember(doc, "ordinal");
        return ordinal && Json::integer(doc, "ordinal") < *state_.historyStart;
    }

    /// One response's usage record. Kept aside until the scan ends, when it counts only if the log
    /// has no token counts.
    void usageRecord(std::string_view line, bool truncated) {
        if (truncated || line.size() < 2) return;
        element doc;
        if (threadParser().parse(line.data(), line.size(), false).get(doc) != simdjson::SUCCESS) return;
        if (!doc.is_object() || Json::str(doc, "type") != std::optional<std::string_view>("token_usage_record")) return;
        if (state_.tokenCounts || replayed(doc)) return;
        const auto payload = Json::objectElement(doc, "payload");
        const auto usage = payload ? Json::objectElement(*payload, "usage") : std::nullopt;
        if (!usage) return;
        const std::optional<TokenVector> counts = tokenVector(*usage);
        if (!counts) return;
        const Tokens tokensUsed = tokens(*counts);
        if (tokensUsed.isZero()) return;

        std::optional<double> parsedTS;
        if (const auto stamp = Json::str(doc, "timestamp")) parsedTS = FastTime::parseISO(*stamp);
        const double ts = parsedTS.value_or(task_.mtime);

        // With the thread's running totals the key is the one the response's token count gets, so
        // that the store holds the call once even when a scan ended between the two lines. Without
        // them the response id names the call wherever the record is copied (a fork replays it),
        // and without that the time stamp.
        const std::string& sid = state_.sid ? *state_.sid : pathSid_;
        const std::string& root = state_.root ? *state_.root : sid;
        const auto threadUsage = Json::objectElement(*payload, "thread_token_usage");
        const std::optional<TokenVector> thread = threadUsage ? tokenVector(*threadUsage) : std::nullopt;
        keyText_.assign(root).push_back('|');
        if (thread) {
            appendVector(keyText_, *thread);
        } else if (const auto response = Json::str(*payload, "response_id")) {
            keyText_.append("response ").append(*response);
        } else {
            keyText_.append("response at ").append(Json::str(doc, "timestamp").value_or(std::string_view()));
        }
        keyText_.push_back('|');
        appendVector(keyText_, *counts);

        UsageEvent event;
        event.key = fnv1a64(keyText_);
        event.session = sid;
        event.timestamp = ts;
        event.model = state_.model ? *state_.model : std::string("unknown");
        event.tokens = tokensUsed;
        records_.push_back(std::move(event));
    }

    void tokenCount(std::string_view line, bool truncated) {
        if (truncated || line.size() < 2) return;
        element doc;
        if (threadParser().parse(line.data(), line.size(), false).get(doc) != simdjson::SUCCESS) return;
        if (!doc.is_object()) return;
        const auto payload = Json::objectElement(doc, "payload");
        if (!payload || Json::str(*payload, "type") != std::optional<std::string_view>("token_count")) return;

        // Counters no tool writes make the whole line unreadable, like a garbled one.
        const auto info = Json::objectElement(*payload, "info");
        const auto total = info ? Json::objectElement(*info, "total_token_usage") : std::nullopt;
        const auto last = total ? Json::objectElement(*info, "last_token_usage") : std::nullopt;
        const std::optional<TokenVector> totalCounts = total ? tokenVector(*total) : std::nullopt;
        const std::optional<TokenVector> lastCounts = last ? tokenVector(*last) : std::nullopt;
        if ((total && !totalCounts) || (last && !lastCounts)) return;

        // A sub-agent's copy of its parent's history: the parent's log counts these calls (and holds
        // its quota). Its totals still set the baseline that the sub-agent's own totals continue from.
        if (replayed(doc)) {
            if (totalCounts) state_.prevTotal = *totalCounts;
            return;
        }

        std::optional<double> parsedTS;
        if (const auto stamp = Json::str(doc, "timestamp")) parsedTS = FastTime::parseISO(*stamp);
        const double ts = parsedTS.value_or(task_.mtime);

        if (const auto limits = Json::objectElement(*payload, "rate_limits")) {
            auto snapshot = quota(*limits, state_.account.value_or(std::string()), ts);
            if (snapshot && (result_.quota ? snapshot->observedAt >= result_.quota->observedAt
                                           : snapshot->observedAt >= 0))
                result_.quota = std::move(*snapshot);
        }

        if (!totalCounts) return;
        state_.tokenCounts = true;
        const TokenVector& t = *totalCounts;
        if (state_.prevTotal == t) return;

        TokenVector usage;
        if (lastCounts) {
            usage = *lastCounts;
        } else if (!state_.prevTotal) {
            usage = t;
        } else {
            const TokenVector& prev = *state_.prevTotal;
            bool restarted = false;
            for (size_t i = 0; i < t.size(); ++i) restarted = restarted || t[i] < prev[i];
            if (restarted) {
                usage = t;
            } else {
                for (size_t i = 0; i < t.size(); ++i) usage[i] = saturatingSub(t[i], prev[i]);
            }
        }
        state_.prevTotal = t;

        const Tokens counts = tokens(usage);
        if (counts.isZero()) return;

        const std::string& sid = state_.sid ? *state_.sid : pathSid_;
        const std::string& root = state_.root ? *state_.root : sid;
        keyText_.assign(root).push_back('|');
        appendVector(keyText_, t);
        keyText_.push_back('|');
        appendVector(keyText_, usage);

        UsageEvent event;
        event.key = fnv1a64(keyText_);
        event.session = sid;
        event.timestamp = ts;
        event.model = state_.model ? *state_.model : std::string("unknown");
        event.tokens = counts;
        result_.events.push_back(std::move(event));
    }

    void turnContext(std::string_view line, bool truncated) {
        if (!truncated && line.size() >= 2) {
            if (const auto payload = parsedPayload(line)) {
                if (const auto model = Json::str(*payload, "model")) state_.model = std::string(*model);
                return;
            }
        }
        if (auto model = scrapeString(line, "model")) state_.model = std::move(*model);
    }

    void sessionHeader(std::string_view line, bool truncated) {
        std::optional<element> payload;
        if (!truncated && line.size() >= 2) payload = parsedPayload(line);

        std::string id;
        if (const auto parsed = payload ? Json::str(*payload, "id") : std::nullopt) {
            id = std::string(*parsed);
        } else if (auto scraped = scrapeString(line, "id")) {
            id = std::move(*scraped);
        } else {
            id = pathSid_;
        }

        std::optional<std::string> account;
        if (const auto parsed = payload ? Json::str(*payload, "creator_account_id") : std::nullopt)
            account = std::string(*parsed);
        else
            account = scrapeString(line, "creator_account_id");

        std::optional<std::string> project;
        if (const auto parsed = payload ? Json::str(*payload, "cwd") : std::nullopt)
            project = std::string(*parsed);
        else
            project = scrapeString(line, "cwd");

        std::optional<std::string> parent;
        std::optional<std::string> source;
        std::optional<int64_t> historyStart;
        if (payload) {
            if (const auto forked = Json::str(*payload, "forked_from_id")) parent = std::string(*forked);
            if (numberMember(*payload, "subagent_history_start_ordinal"))
                historyStart = Json::integer(*payload, "subagent_history_start_ordinal");
            element value;
            source = describeSource((*payload)["source"].get(value) == simdjson::SUCCESS
                                        ? std::optional<element>(value)
                                        : std::nullopt);
        } else {
            source = describeSource(std::nullopt);
        }

        // Everything is read from the line before rootOf runs, whatever rootOf may parse itself.
        state_.sid = id;
        state_.root = rootOf_(id);
        state_.account = account;
        state_.historyStart = historyStart;

        patch_.sid = std::move(id);
        patch_.project = std::move(project);
        patch_.parent = std::move(parent);
        patch_.account = std::move(account);
        patch_.source = std::move(source);
        changed_ = true;
    }

    const FileTask& task_;
    const RootOf& rootOf_;
    State state_;
    FileScanResult& result_;
    std::string pathSid_;
    SessionPatch patch_;
    bool changed_ = false;
    std::string keyText_;
    std::vector<UsageEvent> records_;
};

}  // namespace

std::optional<std::string> State::encode() const {
    nlohmann::json j = nlohmann::json::object();
    if (sid) j["sid"] = *sid;
    if (root) j["root"] = *root;
    if (model) j["model"] = *model;
    if (account) j["account"] = *account;
    if (prevTotal) j["prevTotal"] = *prevTotal;
    if (tokenCounts) j["tokenCounts"] = true;
    if (historyStart) j["historyStart"] = *historyStart;
    try {
        return j.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;  // a text that is not valid UTF-8
    }
}

std::optional<State> State::decode(std::string_view text) {
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    State s;
    if (!JsonRead::optional(j, "sid", s.sid, JsonRead::stringValue) ||
        !JsonRead::optional(j, "root", s.root, JsonRead::stringValue) ||
        !JsonRead::optional(j, "model", s.model, JsonRead::stringValue) ||
        !JsonRead::optional(j, "account", s.account, JsonRead::stringValue))
        return std::nullopt;
    const auto total = j.find("prevTotal");
    if (total != j.end() && !total->is_null()) {
        if (!total->is_array() || total->size() != TokenVector{}.size()) return std::nullopt;
        TokenVector v{};
        for (size_t i = 0; i < v.size(); ++i) {
            const auto& n = (*total)[i];
            if (n.is_number_unsigned()) {
                const auto u = n.get<uint64_t>();
                if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
                v[i] = static_cast<int64_t>(u);
            } else if (n.is_number_integer()) {
                v[i] = n.get<int64_t>();
            } else {
                return std::nullopt;
            }
        }
        s.prevTotal = v;
    }
    if (const auto counts = j.find("tokenCounts"); counts != j.end() && !counts->is_null()) {
        if (!counts->is_boolean()) return std::nullopt;
        s.tokenCounts = counts->get<bool>();
    }
    if (const auto start = j.find("historyStart"); start != j.end() && !start->is_null()) {
        if (!start->is_number_integer() || (start->is_number_unsigned() && start->get<uint64_t>() >
                                                static_cast<uint64_t>(std::numeric_limits<int64_t>::max())))
            return std::nullopt;
        s.historyStart = start->get<int64_t>();
    }
    return s;
}

FileScanResult scan(const FileTask& task, const RootOf& rootOf) {
    FileScanResult result;
    result.task = task;
    result.newOffset = task.offset;
    result.replaceExisting = task.offset == 0;

    int64_t from = task.offset;
    State state;
    if (task.offset >= 1) {
        // Resuming without the saved facts would count the whole cumulative total a second time:
        // read the file again from its start instead, replacing what it gave before.
        std::optional<State> saved = task.state ? State::decode(*task.state) : std::nullopt;
        if (saved) {
            state = std::move(*saved);
        } else {
            from = 0;
            result.replaceExisting = true;
        }
    }

    const bool compressed = task.path.ends_with(".zst");
    try {
        Scan scan(task, rootOf, std::move(state), result);
        if (compressed) {
            try {
                LineSource::forEachZstdLine(task.path, false,
                                            [&](std::string_view line, bool truncated) { scan.handle(line, truncated); });
            } catch (const std::exception& e) {
                // The lines decoded before the failure count; the archive is read again only once it changes.
                result.error = e.what();
            }
            result.newOffset = task.size;
        } else {
            result.newOffset = LineSource::forEachPlainLine(
                task.path, from, [&](std::string_view line, int64_t) { scan.handle(line, false); });
        }
        scan.finish();
    } catch (const std::exception& e) {
        // A plain log that could not be read (wholly or in part) adds nothing: it resumes where it
        // stood, with the state it had, once it changes.
        result.error = e.what();
        result.newOffset = task.offset;
        result.replaceExisting = task.offset == 0;
        result.events.clear();
        result.sessions.clear();
        result.quota.reset();
        result.state = task.state;
    }
    return result;
}

std::optional<Meta> readMeta(const std::string& path) {
    const auto line = LineSource::firstLine(path);
    if (!line) return std::nullopt;
    // The marker finds the header as Codex writes it; a line of another spelling is parsed to tell.
    const bool marked = markerWithin(*line, looseSessionMetaMarker, 400);
    if (line->size() >= 2) {
        element doc;
        if (threadParser().parse(*line).get(doc) == simdjson::SUCCESS && doc.is_object() &&
            (marked || Json::str(doc, "type") == std::optional<std::string_view>("session_meta"))) {
            if (const auto payload = Json::objectElement(doc, "payload")) {
                if (const auto id = Json::str(*payload, "id")) {
                    Meta meta{std::string(*id), std::nullopt};
                    if (const auto parent = Json::str(*payload, "forked_from_id")) meta.parent = std::string(*parent);
                    return meta;
                }
            }
        }
    }
    if (!marked) return std::nullopt;
    if (auto id = scrapeString(*line, "id")) return Meta{std::move(*id), scrapeString(*line, "forked_from_id")};
    return std::nullopt;
}

std::string sessionID(std::string_view path) {
    std::string_view name = Text::lastPathComponent(path);
    if (name.ends_with(".zst")) name.remove_suffix(4);
    if (name.ends_with(".jsonl")) name.remove_suffix(6);
    if (name.starts_with("rollout-") && bytesOfChars(name, 29)) return std::string(name.substr(*bytesOfChars(name, 28)));
    return std::string(name);
}

Tokens tokens(const TokenVector& v) {
    Tokens t;
    t.input = std::max<int64_t>(0, saturatingSub(saturatingSub(v[0], v[1]), v[2]));
    t.output = v[3];
    t.cacheRead = v[1];
    t.cacheWrite = v[2];
    t.cacheWrite1h = 0;
    t.reasoning = v[4];
    return t;
}

std::optional<QuotaSnapshot> quota(element rateLimits, const std::string& account, double ts) {
    static constexpr std::pair<std::string_view, std::string_view> kinds[] = {{"primary", "主窗口"},
                                                                              {"secondary", "次窗口"}};
    std::vector<QuotaWindow> windows;
    for (const auto& [key, fallback] : kinds) {
        const auto window = Json::objectElement(rateLimits, key);
        if (!window) continue;
        const auto used = numberMember(*window, "used_percent");
        if (!used) continue;
        QuotaWindow w;
        w.usedPercent = used->get_double().value_unsafe();
        if (numberMember(*window, "window_minutes")) w.windowMinutes = Json::integer(*window, "window_minutes");
        if (const auto resets = numberMember(*window, "resets_at")) w.resetsAt = resets->get_double().value_unsafe();
        w.label = windowLabel(w.windowMinutes, fallback);
        windows.push_back(std::move(w));
    }
    if (windows.empty()) return std::nullopt;

    QuotaSnapshot snapshot;
    snapshot.agent = Agent::codex;
    snapshot.account = account;
    if (const auto plan = Json::str(rateLimits, "plan_type")) snapshot.plan = std::string(*plan);
    snapshot.observedAt = ts;
    snapshot.windows = std::move(windows);
    if (const auto reached = Json::str(rateLimits, "rate_limit_reached_type"))
        snapshot.note = "已触发限额：" + std::string(*reached);
    return snapshot;
}

std::string windowLabel(std::optional<int64_t> minutes, std::string_view fallback) {
    if (!minutes) return std::string(fallback);
    const int64_t m = *minutes;
    if (m == 300) return "5 小时";
    if (m == 1440) return "每日";
    if (m == 10080) return "每周";
    if (m % 1440 == 0) return Text::digits(m / 1440) + " 天";
    if (m % 60 == 0) return Text::digits(m / 60) + " 小时";
    return Text::digits(m) + " 分钟";
}

std::optional<std::string> describeSource(std::optional<element> source) {
    if (!source) return std::nullopt;
    std::string_view text;
    if (source->get(text) == simdjson::SUCCESS) return std::string(text);
    if (!source->is_object()) return std::nullopt;
    element subagent;
    if ((*source)["subagent"].get(subagent) != simdjson::SUCCESS) return std::nullopt;
    if (subagent.get(text) == simdjson::SUCCESS) return "subagent:" + std::string(text);
    simdjson::dom::object members;
    if (subagent.get(members) == simdjson::SUCCESS) {
        element other;
        if (members["other"].get(other) == simdjson::SUCCESS && other.get(text) == simdjson::SUCCESS)
            return "subagent:" + std::string(text);
        std::optional<std::string_view> smallest;
        for (const auto field : members)
            if (!smallest || field.key < *smallest) smallest = field.key;
        if (smallest) return "subagent:" + std::string(*smallest);
    }
    return std::string("subagent");
}

}  // namespace tolvane::CodexScanner
