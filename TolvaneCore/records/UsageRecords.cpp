/*
 * Implements agent raw-value conversion and names, token arithmetic, and the JSON forms of token
 * counters and quota snapshots. Each fromJSON returns none rather than a partial value when any
 * required field is missing or of the wrong type. Each toJSON that can fail returns none when a
 * double that must be finite is not. Writers and readers use the same key names, with absent
 * optionals omitted on write.
 */
#include "TolvaneCore/records/UsageRecords.hpp"

#include <cctype>
#include <cmath>
#include <limits>

#include "TolvaneCore/base/JsonRead.hpp"
#include "TolvaneCore/base/Saturating.hpp"

namespace tolvane {

using nlohmann::json;

std::optional<Agent> agentFromRaw(int64_t raw) {
    // Only 1 to 3 map to an agent; 0 or 4, for example, give none.
    if (raw >= 1 && raw <= 3) return static_cast<Agent>(raw);
    return std::nullopt;
}

std::string_view slug(Agent a) {
    switch (a) {
        case Agent::claude: return "claude";
        case Agent::codex: return "codex";
        case Agent::gemini: return "gemini";
    }
    // Reached only for a value outside the enumerators, such as one cast from an unchecked
    // integer.
    return "";
}

std::string_view displayName(Agent a) {
    switch (a) {
        case Agent::claude: return "Claude Code";
        case Agent::codex: return "Codex";
        case Agent::gemini: return "Gemini CLI";
    }
    return "";
}

std::optional<double> Tokens::cacheHitRate() const {
    const int64_t ctx = context();
    // No rate when context is zero or negative, which absurd log counters can produce. Example:
    // input 100, cacheRead 300, cacheWrite 100 give context 500 and a rate of 0.6.
    if (ctx <= 0) return std::nullopt;
    return static_cast<double>(cacheRead) / static_cast<double>(ctx);
}

Tokens& Tokens::operator+=(const Tokens& o) {
    // Each counter saturates on its own, including cacheWrite1h and reasoning, which are kept even
    // though they are not added into totals.
    input = saturatingAdd(input, o.input);
    output = saturatingAdd(output, o.output);
    cacheRead = saturatingAdd(cacheRead, o.cacheRead);
    cacheWrite = saturatingAdd(cacheWrite, o.cacheWrite);
    cacheWrite1h = saturatingAdd(cacheWrite1h, o.cacheWrite1h);
    reasoning = saturatingAdd(reasoning, o.reasoning);
    return *this;
}

namespace {

// A JSON integer that fits int64 (unsigned values above INT64_MAX do not).
std::optional<int64_t> readInt64(const json& v) {
    // nlohmann stores non-negative integers as unsigned, so this branch comes first; a value of
    // 2^63 is rejected instead of wrapping to a negative.
    if (v.is_number_unsigned()) {
        const auto u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    // Floating-point values such as 1.0 fail here, since is_number_integer is false for them.
    if (v.is_number_integer()) return v.get<int64_t>();
    return std::nullopt;
}

std::optional<int64_t> requiredInt(const json& j, const char* key) {
    return JsonRead::required(j, key, readInt64);
}

}  // namespace

json Tokens::toJSON() const {
    return json{{"input", input},           {"output", output},           {"cacheRead", cacheRead},
                {"cacheWrite", cacheWrite}, {"cacheWrite1h", cacheWrite1h}, {"reasoning", reasoning}};
}

std::optional<Tokens> Tokens::fromJSON(const json& j) {
    if (!j.is_object()) return std::nullopt;
    Tokens t;
    // Every counter is required; the first missing or non-integer one aborts the whole read.
    const std::pair<const char*, int64_t*> fields[] = {
        {"input", &t.input},           {"output", &t.output},
        {"cacheRead", &t.cacheRead},   {"cacheWrite", &t.cacheWrite},
        {"cacheWrite1h", &t.cacheWrite1h}, {"reasoning", &t.reasoning}};
    for (const auto& [key, dst] : fields) {
        auto v = requiredInt(j, key);
        if (!v) return std::nullopt;
        *dst = *v;
    }
    return t;
}

std::optional<json> QuotaWindow::toJSON() const {
    // JSON has no form for NaN or infinity, so a window holding one is refused instead of being
    // written.
    if (!std::isfinite(usedPercent)) return std::nullopt;
    if (resetsAt && !std::isfinite(*resetsAt)) return std::nullopt;
    json j{{"label", label}, {"usedPercent", usedPercent}};
    // Absent optionals are left out rather than written as null.
    if (windowMinutes) j["windowMinutes"] = *windowMinutes;
    if (resetsAt) j["resetsAt"] = *resetsAt;
    return j;
}

std::optional<QuotaWindow> QuotaWindow::fromJSON(const json& j) {
    if (!j.is_object()) return std::nullopt;
    QuotaWindow w;
    auto label = JsonRead::required(j, "label", JsonRead::stringValue);
    auto used = JsonRead::required(j, "usedPercent", JsonRead::doubleValue);
    if (!label || !used) return std::nullopt;
    w.label = std::move(*label);
    w.usedPercent = *used;
    // When JsonRead::optional reports failure, the whole window is rejected.
    if (!JsonRead::optional(j, "windowMinutes", w.windowMinutes, readInt64)) return std::nullopt;
    if (!JsonRead::optional(j, "resetsAt", w.resetsAt, JsonRead::doubleValue)) return std::nullopt;
    return w;
}

std::optional<json> QuotaSnapshot::toJSON() const {
    if (!std::isfinite(observedAt)) return std::nullopt;
    json windowsJSON = json::array();
    for (const auto& w : windows) {
        auto wj = w.toJSON();
        // One unwritable window makes the whole snapshot unwritable.
        if (!wj) return std::nullopt;
        windowsJSON.push_back(std::move(*wj));
    }
    // The agent is written as its raw integer and read back through agentFromRaw.
    json j{{"agent", rawValue(agent)}, {"account", account}, {"observedAt", observedAt},
           {"windows", std::move(windowsJSON)}};
    if (plan) j["plan"] = *plan;
    if (note) j["note"] = *note;
    return j;
}

std::optional<std::string> QuotaSnapshot::toJSONText() const {
    auto j = toJSON();
    if (!j) return std::nullopt;
    return JsonRead::compact(*j);
}

std::optional<QuotaSnapshot> QuotaSnapshot::fromJSON(const json& j) {
    if (!j.is_object()) return std::nullopt;
    QuotaSnapshot s;
    auto agentRaw = requiredInt(j, "agent");
    if (!agentRaw) return std::nullopt;
    auto agent = agentFromRaw(*agentRaw);
    auto account = JsonRead::required(j, "account", JsonRead::stringValue);
    auto observed = JsonRead::required(j, "observedAt", JsonRead::doubleValue);
    auto windowsIt = j.find("windows");
    // An agent raw value outside 1 to 3 fails here along with the other required fields.
    if (!agent || !account || !observed || windowsIt == j.end() || !windowsIt->is_array()) return std::nullopt;
    s.agent = *agent;
    s.account = std::move(*account);
    s.observedAt = *observed;
    for (const auto& wj : *windowsIt) {
        auto w = QuotaWindow::fromJSON(wj);
        // Any bad window rejects the snapshot; no partial window list is returned.
        if (!w) return std::nullopt;
        s.windows.push_back(std::move(*w));
    }
    if (!JsonRead::optional(j, "plan", s.plan, JsonRead::stringValue)) return std::nullopt;
    if (!JsonRead::optional(j, "note", s.note, JsonRead::stringValue)) return std::nullopt;
    return s;
}

std::optional<QuotaSnapshot> QuotaSnapshot::fromJSONText(std::string_view text) {
    json j = json::parse(text, nullptr, false);
    // Parsing runs with exceptions off; malformed text becomes a discarded value and gives none.
    if (j.is_discarded()) return std::nullopt;
    return fromJSON(j);
}

}  // namespace tolvane
