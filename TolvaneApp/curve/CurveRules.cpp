/*
 * Pure rules behind the usage curve: tick placement and labels, turning points into stacked bands,
 * mapping a pointer time to a bucket, tooltip aggregation and the card's texts. ticks() picks a
 * range-specific first candidate aligned to local time, moves it onto or past `from`, then steps
 * until 7 % short of `to`. stack() groups points into bucket columns and accumulates per-agent
 * totals into lower and upper edges. Everything that needs local time takes the zone as an
 * argument.
 */
#include "TolvaneApp/curve/CurveRules.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "TolvaneApp/model/Fmt.hpp"
#include "TolvaneCore/base/FastTime.hpp"
#include "TolvaneCore/base/Saturating.hpp"

namespace tolvane::Curve {

namespace {

// A window far wider than any range still draws at most this many ticks.
constexpr size_t tickLimit = 1000;

// Spacing between ticks per range: one hour, six hours or one day in seconds; the trailing return
// covers values outside the three cases.
double tickStep(CurveRange range) {
    switch (range) {
        case CurveRange::fiveHours: return 3600;
        case CurveRange::day: return 21600;
        case CurveRange::week: return 86400;
    }
    return 86400;
}

double localMidnight(double moment, const TimeZone& zone) {
    return FastTime::date(FastTime::dayKey(moment, zone), zone);
}

// An aligned starting point that may lie before `from`; ticks() moves it forward. For the day
// range at local 10:05, ceil(36300 / 21600) = 2 gives local 12:00.
double firstCandidate(CurveRange range, double from, const TimeZone& zone) {
    switch (range) {
        case CurveRange::fiveHours: {
            // Shifts into local time, floors to the hour and shifts back, so ticks fall on local
            // hour boundaries in zones with non-hour offsets too.
            const auto offset = static_cast<double>(zone.offsetAt(from));
            return std::floor((from + offset) / 3600) * 3600 - offset;
        }
        case CurveRange::day: {
            const double midnight = localMidnight(from, zone);
            return midnight + std::ceil((from - midnight) / 21600) * 21600;
        }
        case CurveRange::week: return localMidnight(from, zone);
    }
    return from;
}

}  // namespace

double halfBucket(CurveRange range) { return static_cast<double>(tolvane::bucketSeconds(range)) / 2; }

std::vector<double> ticks(CurveRange range, double from, double to, const TimeZone& zone) {
    std::vector<double> out;
    if (!std::isfinite(from) || !std::isfinite(to) || to < from) return out;
    const double step = tickStep(range);
    double candidate = firstCandidate(range, from, zone);
    if (!std::isfinite(candidate)) return out;
    // Jumps whole steps in one go, e.g. a five-hour window from 10:05 gets candidate 10:00 moved
    // to 11:00; the loop below catches any rounding that still leaves it short.
    if (candidate < from) candidate += std::ceil((from - candidate) / step) * step;  // the first step not before from
    while (candidate < from) candidate += step;
    // Stops 7 % before the end so the last label does not crowd the right edge: a 24-hour window
    // keeps ticks up to `to` − 6048 s.
    const double limit = to - 0.07 * (to - from);
    // tickLimit bounds the loop when the window is far wider than the step.
    for (; candidate <= limit && out.size() < tickLimit; candidate += step) out.push_back(candidate);
    return out;
}

std::string tickLabel(CurveRange range, double date, const TimeZone& zone) {
    char text[32];
    if (range == CurveRange::week) {
        const int key = FastTime::dayKey(date, zone);
        // Month and day are read from the day key's last four decimal digits.
        std::snprintf(text, sizeof text, "%d/%d", key / 100 % 100, key % 100);
    } else {
        const int64_t local = saturatingAdd(FastTime::wholeSeconds(date), zone.offsetAt(date));
        // Adding 86400 before the second modulo keeps negative local times in range: −3600 gives
        // 82800, i.e. 23:00.
        const int64_t ofDay = ((local % 86400) + 86400) % 86400;
        std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(ofDay / 3600), static_cast<int>(ofDay / 60 % 60));
    }
    return text;
}

std::string valueLabel(double value) { return Fmt::tokens(saturatingTruncate(value)); }

Stack stack(const CurveData& data) {
    Stack out;
    const auto bucket = static_cast<double>(tolvane::bucketSeconds(data.range));
    std::vector<double> starts;
    std::vector<Agent> agents;
    for (const CurvePoint& p : data.points) {
        if (!std::isfinite(p.date)) continue;
        // Skips a date within a second of the previous one; the sort and unique below also catch
        // non-adjacent near-duplicates.
        if (starts.empty() || std::fabs(starts.back() - p.date) >= 1) starts.push_back(p.date);
        if (std::find(agents.begin(), agents.end(), p.agent) == agents.end()) agents.push_back(p.agent);
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end(), [](double a, double b) { return std::fabs(a - b) < 1; }),
                 starts.end());
    // Bands stack in the Agent enum's order, not in order of first appearance.
    std::sort(agents.begin(), agents.end());
    for (double s : starts) out.x.push_back(s + bucket / 2);

    std::vector<std::vector<double>> tokens(agents.size(), std::vector<double>(starts.size(), 0));
    for (const CurvePoint& p : data.points) {
        if (!std::isfinite(p.date)) continue;
        // The column is the first start not earlier than half a second before the point's date.
        const auto column = std::lower_bound(starts.begin(), starts.end(), p.date - 0.5) - starts.begin();
        if (column >= static_cast<std::ptrdiff_t>(starts.size())) continue;
        const auto row = std::find(agents.begin(), agents.end(), p.agent) - agents.begin();
        tokens[static_cast<size_t>(row)][static_cast<size_t>(column)] += static_cast<double>(p.tokens);
    }
    std::vector<double> running(starts.size(), 0);
    for (size_t a = 0; a < agents.size(); ++a) {
        // Each band's lower edge is the running total before this agent and its upper edge the
        // total after: agents with 3 and 5 tokens in a bucket give 0–3 and 3–8, and maximum 8.
        Band band{agents[a], running, {}};
        for (size_t i = 0; i < starts.size(); ++i) running[i] += tokens[a][i];
        band.upper = running;
        out.bands.push_back(std::move(band));
    }
    for (double total : running) out.maximum = std::max(out.maximum, total);
    return out;
}

double hoverBucket(CurveRange range, double from, double date) {
    const auto bucket = static_cast<double>(tolvane::bucketSeconds(range));
    // With a 300 s bucket and date = from + 750, n = 2 and the result is from + 600; anything left
    // of `from` clamps to the first bucket.
    const double n = std::floor((date - from) / bucket);
    return from + bucket * (n > 0 ? n : 0);  // NaN also selects the first bucket
}

Tooltip tooltip(const CurveData& data, double start) {
    Tooltip out;
    out.header = Fmt::bucketLabel(start, tolvane::bucketSeconds(data.range));
    for (const CurvePoint& p : data.points) {
        // Written as a negated comparison so a NaN date never matches.
        if (!(std::fabs(p.date - start) < 1)) continue;
        out.rows.push_back(p);
        out.totalTokens = saturatingAdd(out.totalTokens, p.tokens);
        out.totalCost += p.cost;
    }
    return out;
}

std::optional<std::string> peakText(const CurveData& data) {
    // A missing peak or one under 1 token yields no footer text.
    if (!data.peak || data.peak->tokens < 1) return std::nullopt;
    return "峰值 " + Fmt::clock(data.peak->date, data.range == CurveRange::week) + " \u00B7 " +
           Fmt::tokens(data.peak->tokens) + " / " + std::string(tolvane::bucketText(data.range));
}

std::string totalText(const CurveData& data) { return "共 " + Fmt::tokens(data.totalTokens) + " token"; }

std::string accessibleName(const CurveData& data) {
    return std::string(tolvane::title(data.range)) + "的 token 消耗曲线，共 " + Fmt::tokens(data.totalTokens) + " token";
}

}  // namespace tolvane::Curve
