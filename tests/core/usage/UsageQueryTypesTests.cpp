/*
 * Checks the value types that usage queries take and return: the Dimension raw names, UsageRow
 * keys and identity, SeriesPoint ids, and the day ranges UsageFilter builds for the last N days
 * and for the period before a given one. Days are YYYYMMDD integers and times are seconds, and the
 * TimeZone passed in decides which calendar day a moment falls on.
 */
#include <gtest/gtest.h>

#include "TolvaneCore/base/TimeZone.hpp"
#include "TolvaneCore/usage/UsageQueryTypes.hpp"

using namespace tolvane;

namespace {
constexpr double kJan15 = 1768435200;  // 2026-01-15 00:00 UTC
}

TEST(Dimension, RawValues) {
    ASSERT_EQ(DimensionInfo::allCases.size(), 6u);
    for (Dimension d : DimensionInfo::allCases) EXPECT_EQ(dimensionFromRaw(rawValue(d)), d);
    EXPECT_EQ(rawValue(Dimension::account), "account");
    // Parsing is exact: no other case, plural or trailing space is accepted.
    for (const char* bad : {"", "Day", "days", "hour ", "session"}) EXPECT_FALSE(dimensionFromRaw(bad)) << bad;
}

TEST(UsageRow, KeyAndIdentity) {
    EXPECT_EQ(UsageRow().key(), "");
    EXPECT_EQ(UsageRow().id(), "");
    UsageRow row({"20260115", "claude-opus-4-5", ""});
    EXPECT_EQ(row.key(), "20260115");
    // The id ends every key with \x01, the empty third key included, so rows whose keys differ
    // only in where an empty key sits still get different ids.
    EXPECT_EQ(row.id(), "20260115\x01" "claude-opus-4-5\x01");
    EXPECT_TRUE(row.isFullyPriced());
    row.unpricedTokens = 1;
    EXPECT_FALSE(row.isFullyPriced());
}

TEST(SeriesPoint, IdTruncatesToWholeSeconds) {
    // The id is the start truncated toward zero, so -1.5 gives -1, and 1e300 clamps to the int64
    // maximum; after the colon comes the agent's number.
    EXPECT_EQ(SeriesPoint(1768435200.9, Agent::codex).id(), "1768435200:2");
    EXPECT_EQ(SeriesPoint(-1.5, Agent::gemini).id(), "-1:3");
    EXPECT_EQ(SeriesPoint(1e300, Agent::claude).id(), "9223372036854775807:1");
}

TEST(UsageFilter, LastDays) {
    const TimeZone utc = TimeZone::utc();
    const double now = kJan15 + 15 * 3600;
    struct Case {
        int64_t n;
        int from;
    } cases[] = {{1, 20260115}, {7, 20260109}, {30, 20251217}, {0, 20260116}};
    for (const auto& c : cases) {
        const UsageFilter f = UsageFilter::lastDays(c.n, std::set<Agent>{Agent::codex}, now, utc);
        EXPECT_EQ(f.fromDay, c.from) << c.n;
        EXPECT_EQ(f.toDay, 20260115) << c.n;
        EXPECT_EQ(f.agents, std::set<Agent>{Agent::codex});
        EXPECT_FALSE(f.project || f.fromTS || f.toTS);
    }
    // A zone east of UTC is already on the next day.
    EXPECT_EQ(UsageFilter::lastDays(1, std::nullopt, kJan15 + 20 * 3600, TimeZone::fixed(8 * 3600)).toDay, 20260116);
    // Extreme counts do not overflow.
    EXPECT_TRUE(UsageFilter::lastDays(std::numeric_limits<int64_t>::min(), std::nullopt, now, utc).fromDay);
}

TEST(UsageFilter, PreviousPeriod) {
    const TimeZone utc = TimeZone::utc();
    const double now = kJan15 + 15 * 3600;

    UsageFilter today;
    today.fromDay = today.toDay = 20260115;
    today.agents = std::set<Agent>{};
    today.project = "/p";
    auto prev = today.previousPeriod(now, utc);
    ASSERT_TRUE(prev);
    // A one-day filter moves back by 86400: it starts at the start of the day before and ends at
    // the same time of day as now, not at that day's end.
    EXPECT_EQ(prev->fromTS, kJan15 - 86400);
    EXPECT_EQ(prev->toTS, now - 86400);
    EXPECT_FALSE(prev->fromDay || prev->toDay);
    EXPECT_EQ(prev->agents, std::set<Agent>{});
    EXPECT_EQ(prev->project, "/p");

    // A week across a month boundary, in a zone eight hours east.
    UsageFilter week;
    week.fromDay = 20251229;
    week.toDay = 20260104;
    prev = week.previousPeriod(now, TimeZone::fixed(8 * 3600));
    ASSERT_TRUE(prev);
    const double dec29Local = 1766966400 - 8 * 3600;  // 2025-12-29 00:00 at UTC+8
    EXPECT_EQ(prev->fromTS, dec29Local - 7 * 86400);
    EXPECT_EQ(prev->toTS, now - 7 * 86400);

    UsageFilter open;
    open.toDay = 20260115;
    EXPECT_FALSE(open.previousPeriod(now, utc));
    UsageFilter reversed;
    reversed.fromDay = 20260116;
    reversed.toDay = 20260115;
    EXPECT_FALSE(reversed.previousPeriod(now, utc));

    // The length is capped at 10000 days.
    UsageFilter huge;
    huge.fromDay = 10000101;
    huge.toDay = 20260115;
    prev = huge.previousPeriod(now, utc);
    ASSERT_TRUE(prev);
    EXPECT_EQ(prev->toTS, now - 10000.0 * 86400);
}
