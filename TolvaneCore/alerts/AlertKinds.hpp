#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "TolvaneCore/records/UsageRecords.hpp"

namespace tolvane {

/// Which rule raised an alert. The raw value is the text in alerts.json and the notification thread.
enum class AlertKind { spike, daily, longRun, projects, quotaThreshold, quotaPace };

namespace AlertKindInfo {
inline constexpr std::array<AlertKind, 6> allCases{AlertKind::spike,    AlertKind::daily,
                                                   AlertKind::longRun,  AlertKind::projects,
                                                   AlertKind::quotaThreshold, AlertKind::quotaPace};
}
std::string_view rawValue(AlertKind kind);
std::string_view title(AlertKind kind);
/// Exact, case-sensitive match of the raw value.
std::optional<AlertKind> alertKindFromRaw(std::string_view raw);

/// The two classes of quota window.
enum class QuotaWindowKind { fiveHour, weekly };

namespace QuotaWindowKindInfo {
inline constexpr std::array<QuotaWindowKind, 2> allCases{QuotaWindowKind::fiveHour, QuotaWindowKind::weekly};
/// Windows longer than a day are weekly; without a length, a label containing "周" is weekly.
QuotaWindowKind of(const QuotaWindow& window);
}  // namespace QuotaWindowKindInfo
std::string_view rawValue(QuotaWindowKind kind);
std::string_view title(QuotaWindowKind kind);
std::optional<QuotaWindowKind> quotaWindowKindFromRaw(std::string_view raw);

/// How serious an alert is; ordered by raw value (info < warning < critical).
enum class AlertSeverity : int { info = 0, warning = 1, critical = 2 };

inline constexpr int rawValue(AlertSeverity s) { return static_cast<int>(s); }
std::string_view title(AlertSeverity severity);
std::optional<AlertSeverity> alertSeverityFromRaw(int64_t raw);

/// One alert as an evaluation of the rules produces it.
struct UsageAlert {
    std::string id;
    AlertKind kind = AlertKind::spike;
    AlertSeverity severity = AlertSeverity::info;
    std::string title;
    std::string message;
    std::optional<Agent> agent;
    double value = 0;
    double threshold = 0;
    std::optional<QuotaWindowKind> window;

    friend bool operator==(const UsageAlert&, const UsageAlert&) = default;

    /// None when value or threshold is not finite; agent and window are left out when absent.
    std::optional<nlohmann::json> toJSON() const;
    /// None when a required member is missing or mistyped or a raw value is unknown.
    static std::optional<UsageAlert> fromJSON(const nlohmann::json& j);
};

}  // namespace tolvane
