/*
 * Checks that UsageBaseline gives a peak hour and a typical day only once at least 24 hours and 5
 * days of history exist, and counts active hours and days.
 */
#include <gtest/gtest.h>

#include "TolvaneCore/alerts/UsageBaseline.hpp"

using namespace tolvane;

TEST(UsageBaseline, NeedsEnoughHistory) {
    struct Case {
        size_t hours;
        size_t days;
        std::optional<int64_t> peakHour;
        std::optional<int64_t> typicalDay;
    };
    const Case cases[] = {
        {0, 0, std::nullopt, std::nullopt},
        {23, 4, std::nullopt, std::nullopt},
        {24, 5, 22, 3},   // index 21 of 1..24; index 2 of 1..5
        {30, 6, 28, 4},   // index 27 of 1..30; index 3 of 1..6
    };
    for (const auto& c : cases) {
        AlertInputs in;
        // Histories are filled in descending order, so the expected picks show values are ranked,
        // not read by position: position 21 of 24..1 holds 3, yet peakHour is 22.
        for (size_t i = c.hours; i >= 1; --i) in.hourlyHistory.push_back(static_cast<int64_t>(i));
        for (size_t i = c.days; i >= 1; --i) in.dailyHistory.push_back(static_cast<int64_t>(i));
        in.todayTokens = 1'000'000;
        const UsageBaseline b(in);
        EXPECT_EQ(b.peakHour, c.peakHour) << c.hours;
        EXPECT_EQ(b.typicalDay, c.typicalDay) << c.days;
        EXPECT_EQ(b.activeHours, static_cast<int>(c.hours));
        EXPECT_EQ(b.activeDays, static_cast<int>(c.days));
    }
    EXPECT_EQ(UsageBaseline(AlertInputs{}), UsageBaseline{});
}
