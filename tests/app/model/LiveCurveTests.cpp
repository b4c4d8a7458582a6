/*
 * Checks the live-curve helpers: the per-range constants, the window that ends with the local
 * bucket holding now, and buildCurve. buildCurve turns series rows into zero-filled points per
 * bucket and tool, with totals, a tool list and a peak. The tests feed fixed epoch times and
 * offsets and compare exact results.
 */
#include <gtest/gtest.h>

#include <set>

#include "TolvaneApp/model/LiveCurve.hpp"

namespace tolvane {
namespace {

TEST(CurveRange, Table) {
    struct Row {
        CurveRange range;
        const char* raw;
        int64_t bucket;
        double span;
        const char* title;
        const char* bucketText;
    };
    const Row rows[] = {
        {CurveRange::fiveHours, "fiveHours", 300, 18000, "5 小时", "5 分钟"},
        {CurveRange::day, "day", 900, 86400, "24 小时", "15 分钟"},
        {CurveRange::week, "week", 3600, 604800, "7 天", "1 小时"},
    };
    // The table must list every range, in the order of allCases.
    ASSERT_EQ(std::size(rows), CurveRangeInfo::allCases.size());
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(CurveRangeInfo::allCases[i], r.range);
        EXPECT_EQ(rawValue(r.range), r.raw);
        EXPECT_EQ(curveRangeFromRaw(r.raw), r.range);
        EXPECT_EQ(bucketSeconds(r.range), r.bucket);
        EXPECT_EQ(spanSeconds(r.range), r.span);
        EXPECT_EQ(title(r.range), r.title);
        EXPECT_EQ(bucketText(r.range), r.bucketText);
    }
    // Raw names match case-sensitively, and an empty name gives no range.
    EXPECT_FALSE(curveRangeFromRaw("Day"));
    EXPECT_FALSE(curveRangeFromRaw(""));
}

TEST(LiveWindow, EndsWithTheLocalBucketHoldingNow) {
    struct Row {
        double now;
        int64_t offset;
        CurveRange range;
        double to;
    };
    // Worked example for the first row: now plus the UTC+8 offset is 1700028923, whose five-minute
    // bucket runs from 1700028900 to 1700029200; taking the offset off that end gives 1700000400.
    const Row rows[] = {
        {1700000123, 28800, CurveRange::fiveHours, 1700000400},
        {1700000400, 28800, CurveRange::fiveHours, 1700000700},  // on a boundary: the bucket starting there
        {1700000399.999, 28800, CurveRange::fiveHours, 1700000400},
        {1700000123, 19800, CurveRange::week, 1700001000},  // a local full hour is a half hour in UTC
        {1700000123, 20700, CurveRange::week, 1700003700},  // UTC+5:45
        {1700000123, 0, CurveRange::day, 1700001000},
    };
    for (const Row& r : rows) {
        const LiveWindow w = liveWindow(r.now, r.offset, r.range);
        EXPECT_EQ(w.to, r.to) << std::fixed << r.now << " " << r.offset;
        EXPECT_EQ(w.to - w.from, spanSeconds(r.range));
        // Now always lies in the window's last bucket: at or after its start and before its end.
        EXPECT_LE(w.to - static_cast<double>(bucketSeconds(r.range)), r.now);
        EXPECT_GT(w.to, r.now);
    }
    EXPECT_EQ(liveWindow(1700000123, 28800, CurveRange::fiveHours).from, 1699982400);
}

// Builds one series row with only input tokens set, counting one call unless told otherwise.
SeriesPoint row(double start, Agent agent, int64_t input, double cost = 0, int64_t calls = 1) {
    SeriesPoint p(start, agent);
    p.tokens.input = input;
    p.cost = cost;
    p.calls = calls;
    return p;
}

// The five-hour window from the liveWindow test above, made of 60 buckets of 300 seconds.
constexpr double kFrom = 1699982400;
constexpr double kTo = kFrom + 18000;

TEST(BuildCurve, NoRowsKeepsTheWindow) {
    const CurveData c = buildCurve(CurveRange::fiveHours, kFrom, kTo, {});
    EXPECT_EQ(c.range, CurveRange::fiveHours);
    EXPECT_TRUE(c.points.empty());
    EXPECT_TRUE(c.agents.empty());
    EXPECT_EQ(c.from, kFrom);
    EXPECT_EQ(c.to, kTo);
    EXPECT_EQ(c.totalTokens, 0);
    EXPECT_FALSE(c.peak);
}

TEST(BuildCurve, OneToolFillsEveryBucketWithZeros) {
    const CurveData c = buildCurve(CurveRange::fiveHours, kFrom, kTo,
                                   {row(kFrom + 600, Agent::codex, 40, 0.5, 3), row(kFrom + 1200, Agent::codex, 2)});
    EXPECT_EQ(c.agents, std::vector<Agent>{Agent::codex});
    ASSERT_EQ(c.points.size(), 60u);
    for (size_t i = 0; i < c.points.size(); ++i) {
        EXPECT_EQ(c.points[i].agent, Agent::codex);
        EXPECT_EQ(c.points[i].date, kFrom + 300.0 * static_cast<double>(i));
    }
    // A row 600 seconds in falls in bucket 2; bucket 3 has no row and is filled with zeros.
    EXPECT_EQ(c.points[2].tokens, 40);
    EXPECT_EQ(c.points[2].cost, 0.5);
    EXPECT_EQ(c.points[2].calls, 3);
    EXPECT_EQ(c.points[3].tokens, 0);
    EXPECT_EQ(c.points[3].calls, 0);
    EXPECT_EQ(c.totalTokens, 42);
    EXPECT_EQ(c.totalCost, 0.5);
    // The id joins the bucket start, 1699982400 + 600, with the tool's number, which is 2 for
    // Codex.
    EXPECT_EQ(c.points[2].id(), "1699983000:2");
}

TEST(BuildCurve, PeakIsTheEarliestLargestBucketOfAtLeastOneToken) {
    // Buckets 1 and 4 both sum to 30 over two tools; bucket 1 comes first.
    const CurveData tie = buildCurve(
        CurveRange::fiveHours, kFrom, kTo,
        {row(kFrom + 300, Agent::claude, 10), row(kFrom + 300, Agent::gemini, 20), row(kFrom + 1200, Agent::claude, 30),
         row(kFrom + 600, Agent::gemini, 29)});
    ASSERT_TRUE(tie.peak);
    // Bucket 1 sums 10 + 20 across tools and ties bucket 4's 30 from one tool, while bucket 2's 29
    // falls short.
    EXPECT_EQ(tie.peak->date, kFrom + 300);
    EXPECT_EQ(tie.peak->tokens, 30);
    EXPECT_EQ(tie.agents, (std::vector<Agent>{Agent::claude, Agent::gemini}));

    // Calls without tokens: the tool is listed, the curve is flat, and there is no peak.
    const CurveData zero = buildCurve(CurveRange::fiveHours, kFrom, kTo, {row(kFrom, Agent::gemini, 0)});
    EXPECT_EQ(zero.agents, std::vector<Agent>{Agent::gemini});
    EXPECT_EQ(zero.points.size(), 60u);
    EXPECT_FALSE(zero.peak);
}

TEST(BuildCurve, OnePointPerBucketAndToolWithUniqueIds) {
    std::vector<SeriesPoint> rows;
    for (Agent a : {Agent::gemini, Agent::claude, Agent::codex}) rows.push_back(row(kFrom + 3600, a, 5));
    rows.push_back(row(kFrom + 3600, Agent::claude, 7));  // a later row of the same key replaces the earlier
    const CurveData c = buildCurve(CurveRange::day, kFrom, kFrom + 86400, rows);
    // Tools are listed in Claude Code, Codex, Gemini CLI order, whatever the order of the rows.
    EXPECT_EQ(c.agents, (std::vector<Agent>{Agent::claude, Agent::codex, Agent::gemini}));
    // A day of 900-second buckets has 96 of them, each with a point for all three tools; the rows
    // at 3600 seconds land in bucket 4.
    ASSERT_EQ(c.points.size(), 96u * 3);
    std::set<std::string> ids;
    for (const CurvePoint& p : c.points) ids.insert(p.id());
    EXPECT_EQ(ids.size(), c.points.size());
    EXPECT_EQ(c.points[4 * 3].agent, Agent::claude);  // within a bucket in Claude Code, Codex, Gemini CLI order
    EXPECT_EQ(c.points[4 * 3].tokens, 7);
    // The total is 5 for Codex, 5 for Gemini CLI and Claude Code's later 7; the earlier 5 is
    // dropped.
    EXPECT_EQ(c.totalTokens, 17);
}

}  // namespace
}  // namespace tolvane
