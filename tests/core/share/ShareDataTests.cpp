/*
 * Tests SharePeriod raw values, titles and start days on integer day keys, and the defaults of an
 * empty ShareData.
 */
#include <gtest/gtest.h>

#include "TolvaneCore/share/ShareData.hpp"

using namespace tolvane;

TEST(SharePeriod, RawValuesAndTitles) {
    ASSERT_EQ(SharePeriodInfo::allCases.size(), 5u);
    for (SharePeriod p : SharePeriodInfo::allCases) EXPECT_EQ(sharePeriodFromRaw(rawValue(p)), p);
    // Parsing is exact: a different case, a plural or a trailing space is refused.
    for (const char* bad : {"", "Today", "weeks", "all "}) EXPECT_FALSE(sharePeriodFromRaw(bad)) << bad;
    EXPECT_EQ(title(SharePeriod::all), "全部时间");
    EXPECT_EQ(title(SharePeriod::week), "本周");
}

// Weeks start on Monday, across month and year ends and across a leap day.
TEST(SharePeriod, StartDay) {
    struct Case {
        SharePeriod period;
        int today;
        std::optional<int> start;
    } cases[] = {
        {SharePeriod::today, 20260114, 20260114},
        {SharePeriod::week, 20260114, 20260112},  // Wednesday
        {SharePeriod::week, 20260112, 20260112},  // Monday
        {SharePeriod::week, 20260118, 20260112},  // Sunday
        {SharePeriod::week, 20260101, 20251229},  // Thursday, the week began last year
        {SharePeriod::week, 20000229, 20000228},  // a leap day, Tuesday
        {SharePeriod::month, 20260115, 20260101},
        {SharePeriod::year, 20261231, 20260101},
        {SharePeriod::all, 20260115, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(startDay(c.period, c.today), c.start) << rawValue(c.period) << c.today;
}

TEST(ShareData, EmptyRecord) {
    const ShareData d(SharePeriod::all, 20260115, std::nullopt);
    EXPECT_EQ(d.spanDays, 1);
    // Nothing is unpriced yet, so fullyPriced starts true and spanDays starts at 1.
    EXPECT_TRUE(d.fullyPriced);
    EXPECT_FALSE(d.hasUsage());
    EXPECT_EQ(d.hours, (std::array<int64_t, 24>{}));
    EXPECT_FALSE(d.peakHour || d.bestDay || d.topProject || d.firstTS || d.lastTS || d.firstDay);
}
