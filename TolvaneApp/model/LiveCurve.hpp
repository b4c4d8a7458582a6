#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TolvaneCore/records/UsageRecords.hpp"
#include "TolvaneCore/usage/UsageQueryTypes.hpp"

namespace tolvane {

/// The span of the live usage curve: 5 hours in 5-minute buckets, 24 hours in 15-minute buckets,
/// 7 days in hourly buckets.
enum class CurveRange { fiveHours, day, week };

namespace CurveRangeInfo {
inline constexpr std::array<CurveRange, 3> allCases{CurveRange::fiveHours, CurveRange::day, CurveRange::week};
}
/// "fiveHours", "day", "week"; also the range's id.
std::string_view rawValue(CurveRange range);
std::optional<CurveRange> curveRangeFromRaw(std::string_view text);
/// 300, 900 or 3600.
int64_t bucketSeconds(CurveRange range);
/// 18000, 86400 or 604800: always a whole number of buckets.
double spanSeconds(CurveRange range);
/// "5 小时", "24 小时", "7 天".
std::string_view title(CurveRange range);
/// "5 分钟", "15 分钟", "1 小时".
std::string_view bucketText(CurveRange range);

/// One bucket of one tool.
struct CurvePoint {
    double date = 0;  // bucket start, seconds since 1970
    Agent agent = Agent::claude;
    int64_t tokens = 0;
    double cost = 0;
    int64_t calls = 0;
    /// The bucket start in whole seconds (toward zero), ":" and the tool's raw value: "1700000400:2".
    std::string id() const;
};

/// The live usage curve.
struct CurveData {
    struct Peak {
        double date = 0;
        int64_t tokens = 0;
    };
    CurveRange range = CurveRange::day;
    std::vector<CurvePoint> points;
    std::vector<Agent> agents;
    double from = 0;
    double to = 0;
    int64_t totalTokens = 0;
    double totalCost = 0;
    std::optional<Peak> peak;
};

/// The window of the curve, seconds since 1970.
struct LiveWindow {
    double from = 0;
    double to = 0;
};

/// The window that ends with the local bucket holding `now` (a `now` on a boundary opens the bucket
/// that starts there): buckets are multiples of the range's length in local time, `utcOffset`
/// seconds east of UTC.
LiveWindow liveWindow(double now, int64_t utcOffset, CurveRange range);

/// The curve of `range` over [from, to) from the series rows: one point per bucket and per tool with
/// rows, zeros where a tool has none; the peak is the earliest bucket with the largest sum of at
/// least one token.
CurveData buildCurve(CurveRange range, double from, double to, const std::vector<SeriesPoint>& rows);

}  // namespace tolvane
