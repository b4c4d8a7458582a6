#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "TolvaneCore/alerts/AlertKinds.hpp"

namespace tolvane {

struct StoredAlertRules;

/// The user's alert settings. A default-constructed value holds the standard rules.
struct AlertRules {
    /// Usage within a recent window compared with the personal hourly peak.
    struct Spike {
        bool enabled = true;
        int64_t windowMinutes = 60;
        double factor = 1.5;
        int64_t minTokens = 20'000'000;
        friend bool operator==(const Spike&, const Spike&) = default;
    };
    /// Today's tokens compared with the typical day.
    struct Daily {
        bool enabled = true;
        double factor = 2.0;
        int64_t minTokens = 100'000'000;
        friend bool operator==(const Daily&, const Daily&) = default;
    };
    /// One session running without a long pause.
    struct LongRun {
        bool enabled = true;
        double hours = 3.0;
        int64_t gapMinutes = 10;
        friend bool operator==(const LongRun&, const LongRun&) = default;
    };
    /// Many projects consuming tokens at the same time.
    struct Projects {
        bool enabled = true;
        int64_t windowMinutes = 60;
        int64_t count = 5;
        friend bool operator==(const Projects&, const Projects&) = default;
    };
    /// One class of quota window. The default is the standard five-hour rule.
    struct Quota {
        bool enabled = true;
        std::vector<int64_t> thresholds{70, 85, 95};
        int64_t repeatFrom = 85;
        int64_t repeatMinutes = 30;
        bool pace = true;

        Quota() = default;
        Quota(bool enabled_, std::vector<int64_t> thresholds_, int64_t repeatFrom_, int64_t repeatMinutes_, bool pace_)
            : enabled(enabled_), thresholds(std::move(thresholds_)), repeatFrom(repeatFrom_),
              repeatMinutes(repeatMinutes_), pace(pace_) {}
        friend bool operator==(const Quota&, const Quota&) = default;
    };

    enum class Preset { relaxed, standard, strict };
    static constexpr std::array<Preset, 3> allPresets{Preset::relaxed, Preset::standard, Preset::strict};
    static std::string_view rawValue(Preset p);
    static std::string_view title(Preset p);
    static std::string_view summary(Preset p);
    static AlertRules rules(Preset p);
    /// Exact, case-sensitive match of the raw value.
    static std::optional<Preset> presetFromRaw(std::string_view raw);

    Spike spike;
    Daily daily;
    LongRun longRun;
    Projects projects;
    Quota fiveHour;
    Quota weekly{true, {50, 70, 85, 95}, 85, 120, true};
    bool systemNotifications = true;
    int64_t reminderMinutes = 120;

    static const AlertRules& standard();
    static AlertRules relaxed();
    static AlertRules strict();

    /// The preset these rules follow, whatever systemNotifications is; none for custom settings.
    std::optional<Preset> preset() const;
    /// A copy of the rule for that class of window.
    Quota quota(QuotaWindowKind kind) const;
    /// At least one of the six rules is on (systemNotifications does not count).
    bool enabledAny() const;

    friend bool operator==(const AlertRules&, const AlertRules&) = default;

    /// The alert-rules.json object; none when a factor or the hours are not finite.
    std::optional<nlohmann::json> toJSON() const;
    /// Decodes the object, migrating the older single "quota" rule; none when the whole document fails.
    static std::optional<AlertRules> fromJSON(const nlohmann::json& j);
    static std::optional<AlertRules> fromJSONText(std::string_view text);

    /// The rules in the file, or the standard rules when it is missing or does not decode.
    static AlertRules load(const std::string& path);
    /// The rules a reader uses, and why the file could not be used when it is there but cannot be read
    /// or decoded ("<path>：<reason>"); the standard rules stand in then, as for a missing file.
    using Stored = StoredAlertRules;
    static Stored read(const std::string& path);
    /// Writes the file whole (creating its folder, through a symbolic link); a file there that does not
    /// decode is first kept aside beside it. False when it could not be written.
    bool save(const std::string& path) const;
};

/// The alert settings as a reader found them in their file (AlertRules::read).
struct StoredAlertRules {
    AlertRules rules;
    /// "<path>：<reason>" when a file is there but cannot be read or decoded.
    std::optional<std::string> failure;
    /// The rules were read from the file.
    bool fromFile = false;
};

}  // namespace tolvane
