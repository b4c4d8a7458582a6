/*
 * Maps each curve range to its bucket length, span and labels, works out the live window aligned
 * to local buckets, and fills that window from series rows into one point per bucket and tool. The
 * peak and totals are gathered while the points are built.
 */
#include "TolvaneApp/model/LiveCurve.hpp"

#include <cmath>
#include <iterator>
#include <map>
#include <utility>

#include "TolvaneCore/base/Saturating.hpp"
#include "TolvaneCore/base/Text.hpp"

namespace tolvane {

namespace {
struct RangeFacts {
    std::string_view raw;
    int64_t bucket;
    double span;
    std::string_view title;
    std::string_view bucketText;
};

// In the order of the cases.
constexpr RangeFacts kRanges[] = {
    {"fiveHours", 300, 18'000, "5 小时", "5 分钟"},
    {"day", 900, 86'400, "24 小时", "15 分钟"},
    {"week", 3600, 604'800, "7 天", "1 小时"},
};

const RangeFacts& facts(CurveRange range) {
    const auto i = static_cast<size_t>(range);
    // A range value outside the table falls back to the day entry at index 1.
    return kRanges[i < std::size(kRanges) ? i : 1];
}
}  // namespace

std::string_view rawValue(CurveRange range) { return facts(range).raw; }

std::optional<CurveRange> curveRangeFromRaw(std::string_view text) {
    for (CurveRange r : CurveRangeInfo::allCases)
        if (rawValue(r) == text) return r;
    return std::nullopt;
}

int64_t bucketSeconds(CurveRange range) { return facts(range).bucket; }

double spanSeconds(CurveRange range) { return facts(range).span; }

std::string_view title(CurveRange range) { return facts(range).title; }

std::string_view bucketText(CurveRange range) { return facts(range).bucketText; }

std::string CurvePoint::id() const {
    return Text::digits(saturatingTruncate(date)) + ":" + Text::digits(rawValue(agent));
}

LiveWindow liveWindow(double now, int64_t utcOffset, CurveRange range) {
    const double b = static_cast<double>(bucketSeconds(range));
    const double off = static_cast<double>(utcOffset);
    // Buckets are aligned in local time and the window ends after the bucket holding `now`. For
    // example, with now 7000, offset 3600 and 300-second buckets: 10600/300 floors to 35,
    // (35+1)×300 gives 10800, and subtracting 3600 gives to = 7200, so from = 7200 − 18000 =
    // −10800.
    const double to = (std::floor((now + off) / b) + 1) * b - off;
    return {to - spanSeconds(range), to};
}

CurveData buildCurve(CurveRange range, double from, double to, const std::vector<SeriesPoint>& rows) {
    CurveData curve;
    curve.range = range;
    curve.from = from;
    curve.to = to;

    // Keyed like the points' ids: the bucket start in whole seconds and the tool; a later row wins.
    std::map<std::pair<int64_t, Agent>, const SeriesPoint*> byBucket;
    // Indexed by the agent's raw value; only the values 1 to 3 are recorded.
    bool present[4] = {false, false, false, false};
    for (const SeriesPoint& row : rows) {
        // Rows are matched to buckets by their start truncated to whole seconds, the same key the
        // loop builds from t.
        byBucket[{saturatingTruncate(row.start), row.agent}] = &row;
        const int raw = rawValue(row.agent);
        if (raw >= 1 && raw <= 3) present[raw] = true;
    }
    for (Agent a : AgentInfo::allCases)
        if (present[rawValue(a)]) curve.agents.push_back(a);
    // With no tool present the curve has no points, no totals and no peak.
    if (curve.agents.empty()) return curve;

    const double b = static_cast<double>(bucketSeconds(range));
    // For example, a span of 18000 in 300-second buckets gives 60 points per tool. A to earlier
    // than from gives 0.
    const auto buckets = static_cast<size_t>(std::max(0.0, std::ceil((to - from) / b)));
    curve.points.reserve(buckets * curve.agents.size());
    for (double t = from; t < to; t += b) {
        int64_t bucketSum = 0;
        const int64_t key = saturatingTruncate(t);
        for (Agent agent : curve.agents) {
            CurvePoint point{t, agent, 0, 0, 0};
            if (auto it = byBucket.find({key, agent}); it != byBucket.end()) {
                point.tokens = it->second->tokens.total();
                point.cost = it->second->cost;
                point.calls = it->second->calls;
            }
            bucketSum = saturatingAdd(bucketSum, point.tokens);
            curve.totalTokens = saturatingAdd(curve.totalTokens, point.tokens);
            curve.totalCost += point.cost;
            curve.points.push_back(point);
        }
        // A later bucket replaces the peak only when its sum is strictly larger, so ties keep the
        // earliest. A curve whose buckets all sum to zero has no peak.
        if (curve.peak ? bucketSum > curve.peak->tokens : bucketSum >= 1) curve.peak = CurveData::Peak{t, bucketSum};
    }
    return curve;
}

}  // namespace tolvane
