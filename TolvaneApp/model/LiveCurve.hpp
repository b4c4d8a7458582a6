#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "TolvaneCore/records/UsageRecords.hpp"

namespace tolvane {

/// The span of the live usage curve: 5 hours in 5-minute buckets, 24 hours in 15-minute buckets,
/// 7 days in hourly buckets.
enum class CurveRange { fiveHours, day, week };

namespace CurveRangeInfo {
inline constexpr std::array<CurveRange, 3> allCases{CurveRange::fiveHours, CurveRange::day, CurveRange::week};
}

/// One bucket of one tool.
struct CurvePoint {
    double date = 0;  // bucket start, seconds since 1970
    Agent agent = Agent::claude;
    int64_t tokens = 0;
    double cost = 0;
    int64_t calls = 0;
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

}  // namespace tolvane
