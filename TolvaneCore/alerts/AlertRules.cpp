/*
 * Maps each preset to its raw value, title, summary and rule set, and recognises which preset a
 * set of rules matches. Converts rules to and from the alert-rules.json object: nested readers
 * require every field of a rule object, any failure rejects the whole document, and an older
 * file's single "quota" rule is migrated to the two window classes. Reads and saves go through
 * StateFile, with the standard rules standing in whenever the file is missing or does not decode.
 */
#include "TolvaneCore/alerts/AlertRules.hpp"

#include <cmath>

#include "TolvaneCore/base/JsonBound.hpp"
#include "TolvaneCore/base/JsonRead.hpp"
#include "TolvaneCore/alerts/StateFile.hpp"

namespace tolvane {

using nlohmann::json;

std::string_view AlertRules::rawValue(Preset p) {
    switch (p) {
        case Preset::relaxed: return "relaxed";
        case Preset::standard: return "standard";
        case Preset::strict: return "strict";
    }
    // Reached only for a value outside the enum's three cases.
    return "";
}

std::string_view AlertRules::title(Preset p) {
    switch (p) {
        case Preset::relaxed: return "宽松";
        case Preset::standard: return "标准";
        case Preset::strict: return "严格";
    }
    return "";
}

std::string_view AlertRules::summary(Preset p) {
    switch (p) {
        case Preset::relaxed: return "只在明显失控时提醒；两个额度窗口都只在 80% 和 95% 各说一次。";
        case Preset::standard:
            return "超出你平时高峰就提醒；5 小时额度 85% 以后每半小时提醒，每周额度从 50% 开始盯、85% 以后每 2 小时提醒。";
        case Preset::strict:
            return "稍有偏高就提醒；额度从 50% 开始盯，70% 以后 5 小时窗口每 15 分钟、每周窗口每小时提醒。";
    }
    return "";
}

AlertRules AlertRules::rules(Preset p) {
    switch (p) {
        case Preset::relaxed: return relaxed();
        case Preset::standard: return standard();
        case Preset::strict: return strict();
    }
    // A value outside the enum's cases falls back to the standard rules.
    return standard();
}

std::optional<AlertRules::Preset> AlertRules::presetFromRaw(std::string_view raw) {
    for (Preset p : allPresets)
        if (rawValue(p) == raw) return p;
    return std::nullopt;
}

// Built once on the first call; a default-constructed value already holds the standard rules, so
// rules() and preset() compare against this one copy.
const AlertRules& AlertRules::standard() {
    static const AlertRules value{};
    return value;
}

AlertRules AlertRules::relaxed() {
    // Starts from the standard rules, so windowMinutes, minTokens, gapMinutes and
    // systemNotifications keep their standard values.
    AlertRules r;
    r.spike.factor = 2.5;
    r.daily.factor = 3.0;
    r.longRun.hours = 5.0;
    r.projects.count = 7;
    // Arguments are enabled, thresholds, repeatFrom, repeatMinutes, pace; here repeating starts
    // only at the last threshold, 95.
    r.fiveHour = Quota(true, {80, 95}, 95, 60, false);
    r.weekly = Quota(true, {80, 95}, 95, 240, false);
    r.reminderMinutes = 0;
    return r;
}

AlertRules AlertRules::strict() {
    AlertRules r;
    r.spike.factor = 1.2;
    r.daily.factor = 1.5;
    r.longRun.hours = 2.0;
    r.projects.count = 4;
    r.fiveHour = Quota(true, {50, 70, 85, 95}, 70, 15, true);
    r.weekly = Quota(true, {50, 70, 85, 95}, 70, 60, true);
    r.reminderMinutes = 60;
    return r;
}

std::optional<AlertRules::Preset> AlertRules::preset() const {
    // systemNotifications is forced to true, the value every preset carries, so that switching
    // notifications off does not turn a preset into custom settings; for example, strict rules
    // with notifications off still return strict.
    AlertRules copy = *this;
    copy.systemNotifications = true;
    for (Preset p : allPresets)
        if (copy == rules(p)) return p;
    return std::nullopt;
}

AlertRules::Quota AlertRules::quota(QuotaWindowKind kind) const {
    // Any kind other than weekly gets the five-hour rule.
    return kind == QuotaWindowKind::weekly ? weekly : fiveHour;
}

bool AlertRules::enabledAny() const {
    return spike.enabled || daily.enabled || longRun.enabled || projects.enabled || fiveHour.enabled ||
           weekly.enabled;
}

namespace {

json quotaJSON(const AlertRules::Quota& q) {
    return json{{"enabled", q.enabled},
                {"thresholds", q.thresholds},
                {"repeatFrom", q.repeatFrom},
                {"repeatMinutes", q.repeatMinutes},
                {"pace", q.pace}};
}

// Reads one field of a nested rule object into `out`; false when it is missing or mistyped.
template <class T, class Read>
bool field(const json& object, const char* key, T& out, Read read) {
    // False when the reader finds the key missing or its value mistyped; `out` is then left
    // unchanged.
    auto v = JsonRead::required(object, key, read);
    if (!v) return false;
    out = *v;
    return true;
}

std::optional<std::vector<int64_t>> thresholdList(const json& v) {
    // A single element that is not an integer rejects the whole list; an empty array gives an
    // empty list.
    if (!v.is_array()) return std::nullopt;
    std::vector<int64_t> out;
    out.reserve(v.size());
    for (const auto& e : v) {
        auto n = JsonRead::int64Value(e);
        if (!n) return std::nullopt;
        out.push_back(*n);
    }
    return out;
}

bool readSpike(const json& j, AlertRules::Spike& r) {
    using namespace JsonRead;
    // Every field is required and the chain stops at the first failure; fields read before it stay
    // written, but fromJSON then drops the whole value.
    return j.is_object() && field(j, "enabled", r.enabled, boolValue) &&
           field(j, "windowMinutes", r.windowMinutes, int64Value) && field(j, "factor", r.factor, doubleValue) &&
           field(j, "minTokens", r.minTokens, int64Value);
}

bool readDaily(const json& j, AlertRules::Daily& r) {
    using namespace JsonRead;
    return j.is_object() && field(j, "enabled", r.enabled, boolValue) && field(j, "factor", r.factor, doubleValue) &&
           field(j, "minTokens", r.minTokens, int64Value);
}

bool readLongRun(const json& j, AlertRules::LongRun& r) {
    using namespace JsonRead;
    return j.is_object() && field(j, "enabled", r.enabled, boolValue) && field(j, "hours", r.hours, doubleValue) &&
           field(j, "gapMinutes", r.gapMinutes, int64Value);
}

bool readProjects(const json& j, AlertRules::Projects& r) {
    using namespace JsonRead;
    return j.is_object() && field(j, "enabled", r.enabled, boolValue) &&
           field(j, "windowMinutes", r.windowMinutes, int64Value) && field(j, "count", r.count, int64Value);
}

bool readQuota(const json& j, AlertRules::Quota& r) {
    using namespace JsonRead;
    return j.is_object() && field(j, "enabled", r.enabled, boolValue) &&
           field(j, "thresholds", r.thresholds, thresholdList) &&
           field(j, "repeatFrom", r.repeatFrom, int64Value) &&
           field(j, "repeatMinutes", r.repeatMinutes, int64Value) && field(j, "pace", r.pace, boolValue);
}

// Reads a top-level member with `read` when it is present and not null; false when it fails.
template <class T, class Read>
bool member(const json& j, const char* key, T& out, Read read) {
    auto it = j.find(key);
    // A missing or null member keeps its default, so a file holding only "spike" gets the standard
    // rules for everything else.
    if (it == j.end() || it->is_null()) return true;
    return read(*it, out);
}

bool present(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && !it->is_null();
}

template <class Read>
auto scalar(Read read) {
    // Adapts a reader that returns an optional into the out-parameter form that member() expects.
    return [read](const json& v, auto& out) {
        auto value = read(v);
        if (!value) return false;
        out = *value;
        return true;
    };
}

}  // namespace

std::optional<json> AlertRules::toJSON() const {
    // These three are the only floating-point fields; a non-finite value would not read back as a
    // number, and the written file would then fail to decode.
    if (!std::isfinite(spike.factor) || !std::isfinite(daily.factor) || !std::isfinite(longRun.hours))
        return std::nullopt;
    return json{{"spike",
                 {{"enabled", spike.enabled},
                  {"windowMinutes", spike.windowMinutes},
                  {"factor", spike.factor},
                  {"minTokens", spike.minTokens}}},
                {"daily", {{"enabled", daily.enabled}, {"factor", daily.factor}, {"minTokens", daily.minTokens}}},
                {"longRun",
                 {{"enabled", longRun.enabled}, {"hours", longRun.hours}, {"gapMinutes", longRun.gapMinutes}}},
                {"projects",
                 {{"enabled", projects.enabled},
                  {"windowMinutes", projects.windowMinutes},
                  {"count", projects.count}}},
                {"fiveHour", quotaJSON(fiveHour)},
                {"weekly", quotaJSON(weekly)},
                {"systemNotifications", systemNotifications},
                {"reminderMinutes", reminderMinutes}};
}

std::optional<AlertRules> AlertRules::fromJSON(const json& j) {
    if (!j.is_object()) return std::nullopt;
    AlertRules r;
    // Short-circuits, so the first member that is present but fails rejects the whole document.
    const bool ok = member(j, "spike", r.spike, readSpike) && member(j, "daily", r.daily, readDaily) &&
                    member(j, "longRun", r.longRun, readLongRun) &&
                    member(j, "projects", r.projects, readProjects) &&
                    member(j, "systemNotifications", r.systemNotifications, scalar(JsonRead::boolValue)) &&
                    member(j, "reminderMinutes", r.reminderMinutes, scalar(JsonRead::int64Value));
    if (!ok) return std::nullopt;

    // The current format: once "fiveHour" is present, any "quota" member is ignored, and a missing
    // "weekly" keeps the standard weekly rule.
    if (present(j, "fiveHour")) {
        if (!member(j, "fiveHour", r.fiveHour, readQuota) || !member(j, "weekly", r.weekly, readQuota))
            return std::nullopt;
        return r;
    }
    // With neither form present, both quota rules keep their standard values.
    if (!present(j, "quota")) return r;

    // An older file holds one "quota" rule for both classes of window.
    Quota legacy;
    if (!member(j, "quota", legacy, readQuota)) return std::nullopt;
    r.fiveHour = legacy;
    r.weekly = legacy;
    // If the legacy rule and the other rules match a preset, weekly takes that preset's weekly
    // rule; otherwise it stays a copy of the legacy rule. For example, standard rules with quota
    // {70,85,95}, 85, 30, pace on match standard, so weekly becomes {50,70,85,95}, 85, 120.
    // systemNotifications is not compared.
    for (Preset p : allPresets) {
        const AlertRules candidate = rules(p);
        if (candidate.fiveHour == legacy && candidate.spike == r.spike && candidate.daily == r.daily &&
            candidate.longRun == r.longRun && candidate.projects == r.projects &&
            candidate.reminderMinutes == r.reminderMinutes) {
            r.weekly = candidate.weekly;
            break;
        }
    }
    return r;
}

std::optional<AlertRules> AlertRules::fromJSONText(std::string_view text) {
    json j = JsonBound::parse(text);
    // A discarded value marks text that did not parse.
    if (j.is_discarded()) return std::nullopt;
    return fromJSON(j);
}

AlertRules AlertRules::load(const std::string& path) { return read(path).rules; }

AlertRules::Stored AlertRules::read(const std::string& path) {
    StateFile::Reading file = StateFile::readReporting(path);
    // A missing file gives no failure; one that exists but cannot be read carries its reason.
    // Either way fromFile stays false.
    if (!file.bytes) return {standard(), std::move(file.failure)};
    if (auto rules = fromJSONText(*file.bytes)) return {std::move(*rules), std::nullopt, true};
    // The file was read but its content is not valid rules.
    return {standard(), StateFile::undecodable(path)};
}

bool AlertRules::save(const std::string& path) const {
    auto j = toJSON();
    if (!j) return false;
    // The check passed to write decides whether an existing file decodes as rules; one that does
    // not is kept aside before it is replaced.
    return StateFile::write(path, JsonRead::compact(*j),
                            [](std::string_view text) { return fromJSONText(text).has_value(); });
}

}  // namespace tolvane
