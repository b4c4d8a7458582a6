/*
 * Tests the pure curve rules: where each range puts its ticks in a named zone, how ticks and
 * values are labelled, the nice value scale, how tools stack, how hover snaps to buckets, and the
 * tooltip, footer and accessible texts. Moments are written as ISO texts and turned into seconds
 * by `at`. Curves come from `curveOf`, which gives each tool its position (1, 2, …) times the
 * listed tokens per bucket and a cost of one dollar per million tokens.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CurveFixtures.hpp"
#include "TolvaneApp/curve/CurveRules.hpp"

namespace tolvane {
namespace {

using curve_testing::at;
using curve_testing::curveOf;

// Each case's ISO ticks become seconds and the whole vector is compared, so order and count both
// matter. In the first case 14:00 is left out although it is ten minutes before `to`, so the last
// tick must fall somewhat before `to`. In the Berlin case the ticks step by fixed seconds:
// 2025-03-30T00:00+01:00 is 23:00 UTC, and 86400 seconds later is 01:00+02:00 on the 31st.
TEST(CurveRules, ticksFollowTheRangesFirstCandidateStepAndLimit) {
    const TimeZone shanghai = *TimeZone::named("Asia/Shanghai");
    const TimeZone berlin = *TimeZone::named("Europe/Berlin");
    const struct {
        const char* name;
        CurveRange range;
        const char* from;
        const char* to;
        const TimeZone* zone;
        std::vector<const char*> ticks;
    } cases[] = {
        {"five hours skip the hour before from and stop before the limit", CurveRange::fiveHours,
         "2025-12-03T09:10:00+08:00", "2025-12-03T14:10:00+08:00", &shanghai,
         {"2025-12-03T10:00:00+08:00", "2025-12-03T11:00:00+08:00", "2025-12-03T12:00:00+08:00",
          "2025-12-03T13:00:00+08:00"}},
        {"a from on a candidate carries a tick", CurveRange::fiveHours, "2025-12-03T10:00:00+08:00",
         "2025-12-03T15:00:00+08:00", &shanghai,
         {"2025-12-03T10:00:00+08:00", "2025-12-03T11:00:00+08:00", "2025-12-03T12:00:00+08:00",
          "2025-12-03T13:00:00+08:00", "2025-12-03T14:00:00+08:00"}},
        {"24 hours start at the first six-hour mark of the day after from", CurveRange::day,
         "2025-12-02T14:15:00+08:00", "2025-12-03T14:15:00+08:00", &shanghai,
         {"2025-12-02T18:00:00+08:00", "2025-12-03T00:00:00+08:00", "2025-12-03T06:00:00+08:00",
          "2025-12-03T12:00:00+08:00"}},
        {"a week has the seven midnights Thursday to Wednesday", CurveRange::week, "2025-12-03T15:00:00+08:00",
         "2025-12-10T15:00:00+08:00", &shanghai,
         {"2025-12-04T00:00:00+08:00", "2025-12-05T00:00:00+08:00", "2025-12-06T00:00:00+08:00",
          "2025-12-07T00:00:00+08:00", "2025-12-08T00:00:00+08:00", "2025-12-09T00:00:00+08:00",
          "2025-12-10T00:00:00+08:00"}},
        {"after a daylight-saving change the week's ticks fall an hour off midnight", CurveRange::week,
         "2025-03-26T15:00:00+01:00", "2025-04-02T15:00:00+01:00", &berlin,
         {"2025-03-27T00:00:00+01:00", "2025-03-28T00:00:00+01:00", "2025-03-29T00:00:00+01:00",
          "2025-03-30T00:00:00+01:00", "2025-03-31T01:00:00+02:00", "2025-04-01T01:00:00+02:00",
          "2025-04-02T01:00:00+02:00"}},
        {"an empty window has none", CurveRange::day, "2025-12-03T14:15:00+08:00", "2025-12-03T14:15:00+08:00",
         &shanghai, {}},
        {"a window that ends before it starts has none", CurveRange::day, "2025-12-03T14:15:00+08:00",
         "2025-12-02T14:15:00+08:00", &shanghai, {}},
    };
    for (const auto& c : cases) {
        std::vector<double> expected;
        for (const char* t : c.ticks) expected.push_back(at(t));
        EXPECT_EQ(Curve::ticks(c.range, at(c.from), at(c.to), *c.zone), expected) << c.name;
    }
    // A NaN start or an infinite end yields no ticks rather than an endless or undefined walk.
    EXPECT_TRUE(Curve::ticks(CurveRange::day, std::nan(""), at("2025-12-03T14:15:00+08:00"), shanghai).empty());
    EXPECT_TRUE(Curve::ticks(CurveRange::day, 0, std::numeric_limits<double>::infinity(), shanghai).empty());
}

// Five-hour and day ranges label ticks as HH:mm, and the week labels them as month/day with no
// leading zeros.
TEST(CurveRules, tickLabelsAreClockTimesOrMonthAndDay) {
    const TimeZone shanghai = *TimeZone::named("Asia/Shanghai");
    const TimeZone berlin = *TimeZone::named("Europe/Berlin");
    EXPECT_EQ(Curve::tickLabel(CurveRange::fiveHours, at("2025-12-03T09:05:00+08:00"), shanghai), "09:05");
    EXPECT_EQ(Curve::tickLabel(CurveRange::day, at("2025-12-03T00:00:00+08:00"), shanghai), "00:00");
    EXPECT_EQ(Curve::tickLabel(CurveRange::week, at("2025-12-04T00:00:00+08:00"), shanghai), "12/4");
    EXPECT_EQ(Curve::tickLabel(CurveRange::week, at("2025-03-31T01:00:00+02:00"), berlin), "3/31");
    // A moment before 1970 is a negative number of seconds, yet it still gives its UTC clock time.
    EXPECT_EQ(Curve::tickLabel(CurveRange::day, at("1969-12-31T23:30:00+00:00"), TimeZone::utc()), "23:30");
}

// The scale's top is the first whole-number step at or above the maximum, and the values run from
// zero to the top in equal steps. For example, 1001 goes past 1000, so the step becomes 500 and
// the top 1500. A maximum of zero or NaN still gets a top of 1, so the chart never has an empty
// axis.
TEST(CurveRules, theValueScaleIsTheChartsScaleInWholeTokens) {
    const struct {
        double maximum;
        double top;
        std::vector<double> values;
    } cases[] = {
        {32000, 40000, {0, 10000, 20000, 30000, 40000}},
        {1000, 1000, {0, 200, 400, 600, 800, 1000}},
        {1001, 1500, {0, 500, 1000, 1500}},
        {7, 8, {0, 2, 4, 6, 8}},
        {2, 2, {0, 1, 2}},
        {1, 1, {0, 1}},
        {0, 1, {0, 1}},
        {std::nan(""), 1, {0, 1}},
    };
    for (const auto& c : cases) {
        const DS::NiceScale scale = DS::niceScale(c.maximum, 1);
        EXPECT_EQ(scale.top, c.top) << c.maximum;
        EXPECT_EQ(scale.values, c.values) << c.maximum;
    }
    // Large values use 万 units with two decimals. The 499.9 case shows that smaller values are cut
    // to whole tokens, not rounded up to 500.
    EXPECT_EQ(Curve::valueLabel(20000), "2.00 万");
    EXPECT_EQ(Curve::valueLabel(499.9), "499");
}

// `curveOf` gives the first tool 10, 0, 30 and the second tool twice that. Five-hour buckets are
// 300 s, so x holds the bucket middles from+150, from+450 and from+750.
TEST(CurveRules, stackingPutsEachToolOnTheOnesBefore) {
    const double from = at("2025-12-03T10:00:00+08:00");
    CurveData data = curveOf(CurveRange::fiveHours, from, {Agent::claude, Agent::codex}, {10, 0, 30});
    // This extra tool has a point only in the first bucket. Its band still gets a value in every
    // bucket, with zero elsewhere, and it stacks after the tools listed in `data.agents`.
    data.points.push_back({from, Agent::gemini, 5, 0, 1});  // a tool with a point in the first bucket only
    const Curve::Stack s = Curve::stack(data);
    EXPECT_EQ(s.x, (std::vector<double>{from + 150, from + 450, from + 750}));
    ASSERT_EQ(s.bands.size(), 3u);
    EXPECT_EQ(s.bands[0].agent, Agent::claude);
    EXPECT_EQ(s.bands[0].lower, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(s.bands[0].upper, (std::vector<double>{10, 0, 30}));
    EXPECT_EQ(s.bands[1].lower, (std::vector<double>{10, 0, 30}));
    EXPECT_EQ(s.bands[1].upper, (std::vector<double>{30, 0, 90}));
    EXPECT_EQ(s.bands[2].agent, Agent::gemini);
    EXPECT_EQ(s.bands[2].upper, (std::vector<double>{35, 0, 90}));
    // The maximum is the top of the whole stack, here the third bucket's 30 + 60 + 0, and not the
    // largest single point.
    EXPECT_EQ(s.maximum, 90);
    EXPECT_TRUE(Curve::stack(CurveData{}).bands.empty());
}

// Day buckets are 900 s and a bucket starts inclusively at its left edge. Dates before `from`, and
// NaN, snap to the first bucket. A date past the window snaps to the bucket starting at the
// window's end; it is not clamped back to the last real bucket.
TEST(CurveRules, hoverSnapsToTheStartOfTheBucketUnderThePointer) {
    const double from = at("2025-12-02T14:15:00+08:00");
    const struct {
        const char* name;
        double date;
        double bucket;
    } cases[] = {
        {"left of the first bucket", from - 5000, from},
        {"inside the first bucket", from + 899.9, from},
        {"exactly on a boundary", from + 900, from + 900},
        {"right of the window: the bucket that starts at its end", from + 86400 + 10, from + 86400},
        {"not a number", std::nan(""), from},
    };
    for (const auto& c : cases) EXPECT_EQ(Curve::hoverBucket(CurveRange::day, from, c.date), c.bucket) << c.name;
}

// Two buckets of five minutes: the first tool's second-bucket point (index 2, since points go
// bucket by bucket and tool by tool) is zeroed. The second tool keeps 3000 tokens there.
TEST(CurveRules, tooltipListsEveryToolOfTheBucketAndSumsThem) {
    const double from = at("2025-12-03T14:35:00+08:00");
    CurveData data = curveOf(CurveRange::fiveHours, from, {Agent::claude, Agent::codex}, {0, 1500});
    data.points[2].tokens = 0;  // Claude Code used nothing in the second bucket
    data.points[2].cost = 0;
    // The two added points show that a point counts toward a bucket only if it lies within a
    // second of the bucket's start, so 7 tokens join the total and 1000 do not.
    data.points.push_back({from + 300.5, Agent::gemini, 7, 0.25, 1});  // within a second of the start
    data.points.push_back({from + 301, Agent::gemini, 1000, 1, 1});    // a second away

    const Curve::Tooltip second = Curve::tooltip(data, from + 300);
    EXPECT_EQ(second.header, "14:40 – 14:45");
    ASSERT_EQ(second.rows.size(), 3u);
    EXPECT_EQ(second.rows[0].agent, Agent::claude);
    EXPECT_EQ(second.rows[0].tokens, 0);
    // 0 + 3000 + 7 tokens. The first tool still gets a row with zero tokens, so every tool with a
    // point in the bucket is listed even if it used nothing.
    EXPECT_EQ(second.totalTokens, 3007);
    EXPECT_DOUBLE_EQ(second.totalCost, 0.003 + 0.25);

    // The window's end has no points, so the tooltip comes back empty with zero totals instead of
    // failing.
    const Curve::Tooltip missing = Curve::tooltip(data, from + 18000);
    EXPECT_TRUE(missing.rows.empty());
    EXPECT_EQ(missing.totalTokens, 0);
    EXPECT_EQ(missing.totalCost, 0);
}

// No peak and a peak of zero tokens both give no peak text. The text ends with the bucket size:
// five minutes for the five-hour range, one hour for the week, which also adds the date.
TEST(CurveRules, footerShowsThePeakOnlyWithTokensAndTheDayOnlyForTheWeek) {
    const double peakAt = at("2025-12-03T09:00:00+08:00");
    CurveData data;
    data.range = CurveRange::fiveHours;
    EXPECT_EQ(Curve::peakText(data), std::nullopt);
    EXPECT_EQ(Curve::totalText(data), "共 0 token");
    data.peak = CurveData::Peak{peakAt, 0};
    EXPECT_EQ(Curve::peakText(data), std::nullopt);
    data.peak = CurveData::Peak{peakAt, 12300};
    EXPECT_EQ(Curve::peakText(data), "峰值 09:00 · 1.23 万 / 5 分钟");
    data.range = CurveRange::week;
    data.peak = CurveData::Peak{peakAt, 34000};
    EXPECT_EQ(Curve::peakText(data), "峰值 12月3日 09:00 · 3.40 万 / 1 小时");
}

// The total uses the same 万 formatting as value labels, and zero is written plainly as 0.
TEST(CurveRules, accessibleNameCarriesTheRangeAndTheTotal) {
    CurveData data;
    data.range = CurveRange::day;
    data.totalTokens = 32000;
    EXPECT_EQ(Curve::accessibleName(data), "24 小时的 token 消耗曲线，共 3.20 万 token");
    data.range = CurveRange::week;
    data.totalTokens = 0;
    EXPECT_EQ(Curve::accessibleName(data), "7 天的 token 消耗曲线，共 0 token");
}

}  // namespace
}  // namespace tolvane
