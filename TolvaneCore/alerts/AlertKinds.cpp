/*
 * Maps the alert enums to their JSON strings and Chinese titles and back, and converts UsageAlert
 * to and from JSON. Kinds and quota window kinds are read back by searching allCases for the
 * matching raw string, while severity is read back from an integer. UsageAlert::fromJSON rejects
 * the whole alert when any required field, enum value or present optional field is invalid, and
 * that in turn rejects the AlertRecord holding it.
 */
#include "TolvaneCore/alerts/AlertKinds.hpp"

#include <cmath>

#include "TolvaneCore/base/JsonRead.hpp"

namespace tolvane {

using nlohmann::json;

std::string_view rawValue(AlertKind kind) {
    switch (kind) {
        case AlertKind::spike: return "spike";
        case AlertKind::daily: return "daily";
        case AlertKind::longRun: return "longRun";
        case AlertKind::projects: return "projects";
        case AlertKind::quotaThreshold: return "quotaThreshold";
        case AlertKind::quotaPace: return "quotaPace";
    }
    // Reached only for a value outside the listed kinds.
    return "";
}

std::string_view title(AlertKind kind) {
    switch (kind) {
        case AlertKind::spike: return "用量突增";
        case AlertKind::daily: return "今日用量偏高";
        case AlertKind::longRun: return "会话运行过久";
        case AlertKind::projects: return "同时消耗的项目过多";
        case AlertKind::quotaThreshold: return "额度提醒";
        case AlertKind::quotaPace: return "额度消耗过快";
    }
    return "";
}

std::optional<AlertKind> alertKindFromRaw(std::string_view raw) {
    // Searches allCases in order; unknown text gives none, which rejects the alert being read.
    for (AlertKind k : AlertKindInfo::allCases)
        if (rawValue(k) == raw) return k;
    return std::nullopt;
}

QuotaWindowKind QuotaWindowKindInfo::of(const QuotaWindow& window) {
    // A known window length decides: more than 1440 minutes is weekly (e.g. 10080), while 300 is
    // fiveHour. Without a length, a label containing 周 means weekly.
    if (window.windowMinutes) return *window.windowMinutes > 1440 ? QuotaWindowKind::weekly : QuotaWindowKind::fiveHour;
    return window.label.find("周") != std::string::npos ? QuotaWindowKind::weekly : QuotaWindowKind::fiveHour;
}

std::string_view rawValue(QuotaWindowKind kind) {
    return kind == QuotaWindowKind::weekly ? "weekly" : "fiveHour";
}

std::string_view title(QuotaWindowKind kind) {
    return kind == QuotaWindowKind::weekly ? "每周额度" : "5 小时额度";
}

std::optional<QuotaWindowKind> quotaWindowKindFromRaw(std::string_view raw) {
    for (QuotaWindowKind k : QuotaWindowKindInfo::allCases)
        if (rawValue(k) == raw) return k;
    return std::nullopt;
}

std::string_view title(AlertSeverity severity) {
    switch (severity) {
        case AlertSeverity::info: return "提示";
        case AlertSeverity::warning: return "注意";
        case AlertSeverity::critical: return "紧急";
    }
    return "";
}

std::optional<AlertSeverity> alertSeverityFromRaw(int64_t raw) {
    // Only 0 to 2 are accepted, and they are cast directly to the enum.
    if (raw >= 0 && raw <= 2) return static_cast<AlertSeverity>(raw);
    return std::nullopt;
}

std::optional<json> UsageAlert::toJSON() const {
    // A non-finite value or threshold makes the alert unserializable, and with it the record and
    // the whole state.
    if (!std::isfinite(value) || !std::isfinite(threshold)) return std::nullopt;
    json j{{"id", id},
           {"kind", rawValue(kind)},
           {"severity", rawValue(severity)},
           {"title", title},
           {"message", message},
           {"value", value},
           {"threshold", threshold}};
    if (agent) j["agent"] = rawValue(*agent);
    if (window) j["window"] = rawValue(*window);
    return j;
}

std::optional<UsageAlert> UsageAlert::fromJSON(const json& j) {
    using namespace JsonRead;
    if (!j.is_object()) return std::nullopt;
    auto id = required(j, "id", stringValue);
    auto kindText = required(j, "kind", stringValue);
    auto severityRaw = required(j, "severity", int64Value);
    auto titleText = required(j, "title", stringValue);
    auto messageText = required(j, "message", stringValue);
    auto value = required(j, "value", doubleValue);
    auto threshold = required(j, "threshold", doubleValue);
    // Every required field is read first and then all are checked together, so any one missing
    // field rejects the alert.
    if (!id || !kindText || !severityRaw || !titleText || !messageText || !value || !threshold) return std::nullopt;
    auto kind = alertKindFromRaw(*kindText);
    auto severity = alertSeverityFromRaw(*severityRaw);
    if (!kind || !severity) return std::nullopt;

    UsageAlert a;
    a.id = std::move(*id);
    a.kind = *kind;
    a.severity = *severity;
    a.title = std::move(*titleText);
    a.message = std::move(*messageText);
    a.value = *value;
    a.threshold = *threshold;
    std::optional<int64_t> agentRaw;
    std::optional<std::string> windowText;
    // A present agent or window that fails to read, or that maps to no known value, rejects the
    // alert; absent ones leave the optionals empty.
    if (!optional(j, "agent", agentRaw, int64Value) || !optional(j, "window", windowText, stringValue))
        return std::nullopt;
    if (agentRaw) {
        a.agent = agentFromRaw(*agentRaw);
        if (!a.agent) return std::nullopt;
    }
    if (windowText) {
        a.window = quotaWindowKindFromRaw(*windowText);
        if (!a.window) return std::nullopt;
    }
    return a;
}

}  // namespace tolvane
