#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "TolvaneCore/usage/UsageQueryTypes.hpp"
#include "TolvaneCore/records/UsageRecords.hpp"

namespace tolvane {

class UsageStore;

/// What one evaluation of the alert rules reads from the usage database.
struct AlertInputs {
    double now = 0;
    /// Every model call of the last 24 hours, oldest first.
    std::vector<ActivityPoint> activity;
    /// Token totals of the local hours with any call over the last 14 days, up to an hour before now.
    std::vector<int64_t> hourlyHistory;
    /// Tokens since local midnight of today.
    int64_t todayTokens = 0;
    /// Token totals of the local days with any call over the 14 days before today.
    std::vector<int64_t> dailyHistory;
    /// The stored quota snapshots, newest first.
    std::vector<QuotaSnapshot> quotas;

    /// Reads the inputs at `now` in three separate store reads (the calls of the last day, the
    /// fortnight's hours and days with today, the quotas), bucketing on the current local zone with
    /// its offset at `now`. Never fails: a read that fails contributes its empty result.
    static AlertInputs load(UsageStore& store, double now);
};

/// The user's personal baseline: a heavy hour (90th percentile of the active hours) and an ordinary
/// day (median of the active days), each only once there is enough history.
struct UsageBaseline {
    static constexpr size_t minimumHours = 24;
    static constexpr size_t minimumDays = 5;

    std::optional<int64_t> peakHour;
    std::optional<int64_t> typicalDay;
    int activeHours = 0;
    int activeDays = 0;

    UsageBaseline() = default;
    explicit UsageBaseline(const AlertInputs& inputs);
    friend bool operator==(const UsageBaseline&, const UsageBaseline&) = default;
};

}  // namespace tolvane
