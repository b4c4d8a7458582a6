#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TolvaneCore/records/UsageRecords.hpp"

namespace tolvane {

/// The periods a share card can cover.
enum class SharePeriod { today, week, month, year, all };

namespace SharePeriodInfo {
inline constexpr std::array<SharePeriod, 5> allCases{SharePeriod::today, SharePeriod::week, SharePeriod::month,
                                                      SharePeriod::year, SharePeriod::all};
}
/// "today", "week", "month", "year", "all"; also the period's id.
std::string_view rawValue(SharePeriod period);
std::optional<SharePeriod> sharePeriodFromRaw(std::string_view text);
/// The period's name as the cards print it.
std::string_view title(SharePeriod period);
/// The period's first day for a given today (yyyymmdd): a week starts on its Monday, a month on its 1st,
/// a year on 1 January; all time has none.
std::optional<int> startDay(SharePeriod period, int today);

/// The statistics of one share period, as the share cards draw them.
struct ShareData {
    /// One line of the model list.
    struct Item {
        std::string name;
        int64_t calls = 0;
        double cost = 0;
        int64_t tokens = 0;
        bool priced = true;
        const std::string& id() const { return name; }
        friend bool operator==(const Item&, const Item&) = default;
    };
    struct AgentShare {
        Agent agent = Agent::claude;
        double fraction = 0;
        friend bool operator==(const AgentShare&, const AgentShare&) = default;
    };
    struct BestDay {
        int day = 0;
        double cost = 0;
        int64_t tokens = 0;
        friend bool operator==(const BestDay&, const BestDay&) = default;
    };
    struct TopProject {
        std::string name;
        double share = 0;
        friend bool operator==(const TopProject&, const TopProject&) = default;
    };

    SharePeriod period = SharePeriod::today;
    int today = 0;
    std::optional<int> fromDay;
    double cost = 0;
    bool fullyPriced = true;
    int64_t tokens = 0;
    int64_t calls = 0;
    int64_t sessions = 0;
    int64_t activeDays = 0;
    int64_t spanDays = 1;
    int64_t streak = 0;
    std::vector<AgentShare> agentShares;
    std::vector<Item> items;
    std::array<int64_t, 24> hours{};
    std::optional<int> peakHour;
    double lateShare = 0;
    std::optional<BestDay> bestDay;
    int64_t projectCount = 0;
    std::optional<TopProject> topProject;
    std::optional<double> firstTS;
    std::optional<double> lastTS;
    std::optional<int> firstDay;

    /// The empty record of a period.
    ShareData(SharePeriod period_, int today_, std::optional<int> fromDay_)
        : period(period_), today(today_), fromDay(fromDay_) {}

    bool hasUsage() const { return tokens > 0; }
    friend bool operator==(const ShareData&, const ShareData&) = default;
};

}  // namespace tolvane
