#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TolvaneCore/alerts/AlertKinds.hpp"
#include "TolvaneCore/alerts/AlertRules.hpp"
#include "TolvaneCore/base/FastTime.hpp"

namespace tolvane {

/// The persistent state of one alert id.
struct AlertRecord {
    UsageAlert alert;
    double firstSeen = 0;
    double lastSeen = 0;
    std::optional<double> lastNotified;
    int64_t notifyCount = 0;
    std::optional<double> resolvedAt;
    bool acknowledged = false;
    std::optional<double> seenAt;

    const std::string& id() const { return alert.id; }
    bool isActive() const { return !resolvedAt; }
    bool isUnseen() const { return isActive() && !seenAt && !acknowledged; }

    friend bool operator==(const AlertRecord&, const AlertRecord&) = default;

    /// None when a number is not finite.
    std::optional<nlohmann::json> toJSON() const;
    static std::optional<AlertRecord> fromJSON(const nlohmann::json& j);
};

/// Turns the evaluations of the alert rules into records with reminders, acknowledgement, mute and
/// history, kept in alerts.json. Every operation holds the centre's lock for its whole duration, the
/// file write included; nothing is ever reported as an error.
class AlertCenter {
public:
    struct State {
        std::map<std::string, AlertRecord> records;
        std::optional<double> mutedUntil;
        friend bool operator==(const State&, const State&) = default;

        std::optional<nlohmann::json> toJSON() const;
        static std::optional<State> fromJSON(const nlohmann::json& j);
    };
    using Clock = std::function<double()>;

    /// Loads the state from `path` (a missing or unreadable file gives the empty state); without a
    /// path the state lives in memory only. `clock` stamps acknowledgements.
    explicit AlertCenter(std::optional<std::string> path, Clock clock = FastTime::now);
    AlertCenter(const AlertCenter&) = delete;
    AlertCenter& operator=(const AlertCenter&) = delete;

    /// Updates the records from one evaluation and returns the alerts to notify now, in input order.
    std::vector<UsageAlert> process(const std::vector<UsageAlert>& alerts, const AlertRules& rules, double now);

    /// Active records, highest severity first, then latest firstSeen first.
    std::vector<AlertRecord> active() const;
    /// Resolved records, latest resolvedAt first.
    std::vector<AlertRecord> history() const;
    std::optional<double> mutedUntil() const;

    void markSeen(double now);
    void acknowledge(const std::string& id);
    void mute(std::optional<double> until);
    void clearHistory();

    /// Records kept at most, unless more are active.
    static constexpr size_t maxRecords = 120;
    /// A record resolved at most this long ago is reopened instead of replaced.
    static constexpr double reopenSeconds = 900;

private:
    void saveLocked() const;

    mutable std::mutex lock_;
    State state_;
    std::optional<std::string> path_;
    Clock clock_;
};

}  // namespace tolvane
