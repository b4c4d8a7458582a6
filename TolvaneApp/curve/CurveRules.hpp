#pragma once
// What the usage curve and its card show, as pure functions of the curve data (the per-range constants
// live beside CurveRange): the axis ticks and their labels, the value scale, the stacked areas, the
// bucket under the pointer, the tooltip's rows and the card's texts. No Qt widgets; the zone is a parameter wherever local time matters.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TolvaneApp/design/NiceScale.hpp"
#include "TolvaneApp/model/LiveCurve.hpp"
#include "TolvaneCore/base/TimeZone.hpp"

namespace tolvane::Curve {

/// Half a bucket: where a bucket's mark sits.
double halfBucket(CurveRange range);

/// The dates that carry a tick on the time axis of the window [from, to], ascending, possibly none.
/// The first candidate is the start of the local hour of `from` (5 hours), local midnight of `from`'s day
/// plus the smallest whole multiple of 6 hours not before `from` (24 hours), or local midnight (7 days);
/// candidates step by a fixed 3600, 21600 or 86400 s and stop at to − 7 % of the window.
std::vector<double> ticks(CurveRange range, double from, double to, const TimeZone& zone = TimeZone::current());
/// A tick's label: "HH:mm" for 5 and 24 hours, "M/d" for the week, in local time.
std::string tickLabel(CurveRange range, double date, const TimeZone& zone = TimeZone::current());

/// The value axis is the charts' shared scale (DS::niceScale) in whole tokens.
/// A value label: the value truncated to a whole number, in the short token form.
std::string valueLabel(double value);

/// One tool's stacked area: per bucket, the bucket's middle and the area's lower and upper edges.
struct Band {
    Agent agent = Agent::claude;
    std::vector<double> lower;
    std::vector<double> upper;
};
struct Stack {
    std::vector<double> x;     // bucket start + half a bucket, ascending
    std::vector<Band> bands;   // bottom to top, tools in declaration order
    double maximum = 0;        // the largest bucket total
};
/// The tools' areas on top of one another; a tool without a point in a bucket counts 0 there.
Stack stack(const CurveData& data);

/// The start of the bucket under a pointer at `date`: from + bucket × ⌊(date − from) / bucket⌋, and the
/// first bucket left of it.
double hoverBucket(CurveRange range, double from, double date);

/// The tooltip of the bucket that starts at `start`: the points within a second of it, in their order,
/// and their sums.
struct Tooltip {
    std::string header;
    std::vector<CurvePoint> rows;
    int64_t totalTokens = 0;
    double totalCost = 0;
};
Tooltip tooltip(const CurveData& data, double start);

/// "峰值 14:35 · 1.23 万 / 5 分钟", with the day for the week; none without a peak of at least 1 token.
std::optional<std::string> peakText(const CurveData& data);
/// "共 3.20 万 token".
std::string totalText(const CurveData& data);
/// "24 小时的 token 消耗曲线，共 3.20 万 token".
std::string accessibleName(const CurveData& data);

}  // namespace tolvane::Curve
