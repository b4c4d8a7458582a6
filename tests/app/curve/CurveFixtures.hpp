#pragma once
// Moments written as ISO texts and small curves for the curve tests.
#include <string>
#include <vector>

#include "TolvaneApp/curve/CurveRules.hpp"
#include "TolvaneCore/base/FastTime.hpp"

namespace tolvane::curve_testing {

/// "2025-12-03T09:10:00+08:00" as seconds since 1970.
inline double at(const char* iso) { return FastTime::parseISO(iso).value_or(0); }

/// A curve of `buckets` buckets from `from`, one point per bucket and tool, with the given tokens per
/// bucket (the same list for every tool, scaled by its position) and a cost of one dollar per million.
inline CurveData curveOf(CurveRange range, double from, std::vector<Agent> agents, const std::vector<int64_t>& tokens) {
    CurveData data;
    data.range = range;
    data.from = from;
    const auto bucket = static_cast<double>(bucketSeconds(range));
    const double span = range == CurveRange::fiveHours ? 18000 : range == CurveRange::day ? 86400 : 604800;
    data.to = from + span;
    data.agents = agents;
    for (size_t i = 0; i < tokens.size(); ++i) {
        int64_t sum = 0;
        for (size_t a = 0; a < agents.size(); ++a) {
            const int64_t t = tokens[i] * static_cast<int64_t>(a + 1);
            data.points.push_back({from + static_cast<double>(i) * bucket, agents[a], t, static_cast<double>(t) / 1e6, 1});
            data.totalTokens += t;
            data.totalCost += static_cast<double>(t) / 1e6;
            sum += t;
        }
        if (sum >= 1 && (!data.peak || sum > data.peak->tokens)) data.peak = CurveData::Peak{from + static_cast<double>(i) * bucket, sum};
    }
    return data;
}

}  // namespace tolvane::curve_testing
