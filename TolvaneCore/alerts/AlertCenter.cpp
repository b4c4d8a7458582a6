/*
 * Keeps one AlertRecord per alert id in a map and turns each evaluation passed to process into the
 * alerts to notify now, marking ids missing from that evaluation as resolved. The state is loaded
 * once in the constructor. It is written back through saveLocked after changes, while lock_ is
 * held, and decode is also handed to StateFile as the check for written text. Records round-trip
 * through the AlertRecord and State JSON forms. One non-finite number anywhere makes the whole
 * state unwritable, and the previous file is then left untouched.
 */
#include "TolvaneCore/alerts/AlertCenter.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "TolvaneCore/base/JsonBound.hpp"
#include "TolvaneCore/base/JsonRead.hpp"
#include "TolvaneCore/alerts/StateFile.hpp"

namespace tolvane {

using nlohmann::json;

namespace {

// Absent optional times are allowed in JSON; only a present NaN or infinity is rejected.
bool finiteOrAbsent(const std::optional<double>& v) { return !v || std::isfinite(*v); }

/// The state in a file's text; none when it is not JSON, too large a tree or not a state.
std::optional<AlertCenter::State> decode(std::string_view text) {
    // A discarded value marks text that JsonBound rejected; anything else must still pass
    // State::fromJSON.
    const json j = JsonBound::parse(text);
    if (j.is_discarded()) return std::nullopt;
    return AlertCenter::State::fromJSON(j);
}

}  // namespace

std::optional<json> AlertRecord::toJSON() const {
    // Refuses to serialize when any time stamp is NaN or infinite, so the caller writes nothing
    // rather than a record that could not be read back.
    if (!std::isfinite(firstSeen) || !std::isfinite(lastSeen) || !finiteOrAbsent(lastNotified) ||
        !finiteOrAbsent(resolvedAt) || !finiteOrAbsent(seenAt))
        return std::nullopt;
    auto alertJSON = alert.toJSON();
    if (!alertJSON) return std::nullopt;
    json j{{"alert", std::move(*alertJSON)},
           {"firstSeen", firstSeen},
           {"lastSeen", lastSeen},
           {"notifyCount", notifyCount},
           {"acknowledged", acknowledged}};
    if (lastNotified) j["lastNotified"] = *lastNotified;
    if (resolvedAt) j["resolvedAt"] = *resolvedAt;
    if (seenAt) j["seenAt"] = *seenAt;
    return j;
}

std::optional<AlertRecord> AlertRecord::fromJSON(const json& j) {
    using namespace JsonRead;
    if (!j.is_object()) return std::nullopt;
    auto alertIt = j.find("alert");
    if (alertIt == j.end()) return std::nullopt;
    auto alert = UsageAlert::fromJSON(*alertIt);
    // Every required field is read before any is checked, so one missing or mistyped field rejects
    // the record.
    auto firstSeen = required(j, "firstSeen", doubleValue);
    auto lastSeen = required(j, "lastSeen", doubleValue);
    auto notifyCount = required(j, "notifyCount", int64Value);
    auto acknowledged = required(j, "acknowledged", boolValue);
    if (!alert || !firstSeen || !lastSeen || !notifyCount || !acknowledged) return std::nullopt;
    AlertRecord r;
    r.alert = std::move(*alert);
    r.firstSeen = *firstSeen;
    r.lastSeen = *lastSeen;
    r.notifyCount = *notifyCount;
    r.acknowledged = *acknowledged;
    // An optional field that is present but fails to read also rejects the record, as
    // JsonRead::optional reports it as a failure.
    if (!optional(j, "lastNotified", r.lastNotified, doubleValue) ||
        !optional(j, "resolvedAt", r.resolvedAt, doubleValue) || !optional(j, "seenAt", r.seenAt, doubleValue))
        return std::nullopt;
    return r;
}

std::optional<json> AlertCenter::State::toJSON() const {
    if (!finiteOrAbsent(mutedUntil)) return std::nullopt;
    json recordsJSON = json::object();
    for (const auto& [id, record] : records) {
        auto rj = record.toJSON();
        // One unserializable record makes the whole state unserializable.
        if (!rj) return std::nullopt;
        recordsJSON[id] = std::move(*rj);
    }
    json j{{"records", std::move(recordsJSON)}};
    if (mutedUntil) j["mutedUntil"] = *mutedUntil;
    return j;
}

std::optional<AlertCenter::State> AlertCenter::State::fromJSON(const json& j) {
    if (!j.is_object()) return std::nullopt;
    auto recordsIt = j.find("records");
    if (recordsIt == j.end() || !recordsIt->is_object()) return std::nullopt;
    State s;
    // Object keys are ignored and each record goes under its own alert id; when two entries carry
    // the same id, the later one in iteration wins.
    for (const auto& value : *recordsIt) {
        auto record = AlertRecord::fromJSON(value);
        // A single malformed record rejects the whole file, which leaves the constructor with the
        // empty state.
        if (!record) return std::nullopt;
        std::string key = record->id();  // records live under their alert's id
        s.records.insert_or_assign(std::move(key), std::move(*record));
    }
    if (!JsonRead::optional(j, "mutedUntil", s.mutedUntil, JsonRead::doubleValue)) return std::nullopt;
    return s;
}

AlertCenter::AlertCenter(std::optional<std::string> path, Clock clock)
    : path_(std::move(path)), clock_(std::move(clock)) {
    // Without a path, or without a readable and decodable file, state_ stays empty.
    if (!path_) return;
    auto text = StateFile::read(*path_);
    if (!text) return;
    if (auto state = decode(*text)) state_ = std::move(*state);
}

void AlertCenter::saveLocked() const {
    if (!path_) return;
    auto j = state_.toJSON();
    // A state holding a non-finite number is skipped here, so the file keeps its last written
    // contents.
    if (!j) return;
    // Writes compact JSON and hands StateFile a check that the text decodes back into a state.
    StateFile::write(*path_, JsonRead::compact(*j), [](std::string_view text) { return decode(text).has_value(); });
}

std::vector<UsageAlert> AlertCenter::process(const std::vector<UsageAlert>& alerts, const AlertRules& rules,
                                             double now) {
    std::lock_guard guard(lock_);
    // An absent mutedUntil counts as 0, so no mute applies for any positive now. Muting only
    // withholds notifications; records are still created, updated and resolved.
    const bool muted = now < state_.mutedUntil.value_or(0);
    std::unordered_set<std::string> incoming;
    std::vector<UsageAlert> released;

    for (const auto& alert : alerts) {
        incoming.insert(alert.id);
        auto it = state_.records.find(alert.id);
        if (it == state_.records.end()) {
            // A record created while muted has no lastNotified, so the first unmuted process
            // releases it through the !record.lastNotified case below.
            AlertRecord record{alert, now, now};
            if (!muted) {
                record.lastNotified = now;
                record.notifyCount = 1;
                released.push_back(alert);
            }
            state_.records.emplace(alert.id, std::move(record));
            continue;
        }

        AlertRecord& record = it->second;
        const AlertSeverity previous = record.alert.severity;
        // A returning id resolved at most reopenSeconds ago (e.g. 600 s) keeps its firstSeen,
        // count and acknowledgement. After longer (e.g. 1000 s) it starts over with notifyCount 0
        // and no lastNotified, which makes it notify again.
        if (record.resolvedAt) {
            if (now - *record.resolvedAt <= reopenSeconds) {
                record.resolvedAt.reset();
            } else {
                record = AlertRecord{alert, now, now};
            }
        }
        record.alert = alert;
        record.lastSeen = now;
        // previous was taken before any replacement, so a rise is judged against the last stored
        // severity. A rise clears acknowledgement and seenAt, and forces a notification.
        const bool rose = previous < alert.severity;
        if (rose) {
            record.acknowledged = false;
            record.seenAt.reset();
        }

        // Interval arithmetic stays in double: the minutes come from a hand-editable file.
        double intervalMinutes = static_cast<double>(rules.reminderMinutes);
        const auto& quotaRule =
            alert.window == QuotaWindowKind::weekly ? rules.weekly : rules.fiveHour;
        // A quota threshold alert whose value reached repeatFrom uses its window's repeatMinutes
        // instead; e.g. 30 minutes gives an interval of 1800 s. A repeatMinutes of 0 keeps
        // reminderMinutes.
        if (alert.kind == AlertKind::quotaThreshold && quotaRule.repeatMinutes > 0 &&
            alert.value >= static_cast<double>(quotaRule.repeatFrom))
            intervalMinutes = static_cast<double>(quotaRule.repeatMinutes);
        const double interval = intervalMinutes * 60;

        // A reminder is due only for an unacknowledged record that was already notified once; an
        // interval of 0 disables reminders.
        const bool due = interval > 0 && !record.acknowledged && record.lastNotified &&
                         now - *record.lastNotified >= interval;
        if (!muted && (!record.lastNotified || rose || due)) {
            record.lastNotified = now;
            // notifyCount saturates at INT64_MAX instead of overflowing.
            if (record.notifyCount < INT64_MAX) ++record.notifyCount;
            released.push_back(alert);
        }
    }

    // Every active id absent from this evaluation is resolved at now, so an empty alerts list
    // resolves all active records.
    for (auto& [id, record] : state_.records)
        if (record.isActive() && !incoming.count(id)) record.resolvedAt = now;

    // Only resolved records are pruned, oldest lastSeen first, and only enough to get back to
    // maxRecords, so active records can push the count above it. Erasing one map iterator leaves
    // the others in the vector valid.
    if (state_.records.size() > maxRecords) {
        std::vector<std::map<std::string, AlertRecord>::iterator> resolved;
        for (auto it = state_.records.begin(); it != state_.records.end(); ++it)
            if (!it->second.isActive()) resolved.push_back(it);
        std::stable_sort(resolved.begin(), resolved.end(),
                         [](const auto& a, const auto& b) { return a->second.lastSeen < b->second.lastSeen; });
        const size_t excess = std::min(state_.records.size() - maxRecords, resolved.size());
        for (size_t i = 0; i < excess; ++i) state_.records.erase(resolved[i]);
    }

    // Every process call writes the file, even when nothing changed.
    saveLocked();
    return released;
}

std::vector<AlertRecord> AlertCenter::active() const {
    std::lock_guard guard(lock_);
    std::vector<AlertRecord> out;
    for (const auto& [id, record] : state_.records)
        if (record.isActive()) out.push_back(record);
    std::stable_sort(out.begin(), out.end(), [](const AlertRecord& a, const AlertRecord& b) {
        if (a.alert.severity != b.alert.severity) return a.alert.severity > b.alert.severity;
        return a.firstSeen > b.firstSeen;
    });
    return out;
}

std::vector<AlertRecord> AlertCenter::history() const {
    std::lock_guard guard(lock_);
    std::vector<AlertRecord> out;
    for (const auto& [id, record] : state_.records)
        if (!record.isActive()) out.push_back(record);
    std::stable_sort(out.begin(), out.end(),
                     [](const AlertRecord& a, const AlertRecord& b) { return *a.resolvedAt > *b.resolvedAt; });
    return out;
}

std::optional<double> AlertCenter::mutedUntil() const {
    std::lock_guard guard(lock_);
    return state_.mutedUntil;
}

void AlertCenter::markSeen(double now) {
    std::lock_guard guard(lock_);
    bool changed = false;
    for (auto& [id, record] : state_.records) {
        if (record.isActive() && !record.seenAt) {
            record.seenAt = now;
            changed = true;
        }
    }
    // The file is written only when some record gained a seenAt.
    if (changed) saveLocked();
}

void AlertCenter::acknowledge(const std::string& id) {
    std::lock_guard guard(lock_);
    if (auto it = state_.records.find(id); it != state_.records.end()) {
        it->second.acknowledged = true;
        // The time comes from clock_ rather than from a caller, and an existing seenAt is kept. An
        // unknown id changes nothing, but the file is still rewritten.
        if (!it->second.seenAt) it->second.seenAt = clock_();
    }
    saveLocked();
}

void AlertCenter::mute(std::optional<double> until) {
    std::lock_guard guard(lock_);
    // nullopt lifts the mute; a time already past has the same effect in process.
    state_.mutedUntil = until;
    saveLocked();
}

void AlertCenter::clearHistory() {
    std::lock_guard guard(lock_);
    // Drops every resolved record; active ones stay.
    std::erase_if(state_.records, [](const auto& entry) { return !entry.second.isActive(); });
    saveLocked();
}

}  // namespace tolvane
