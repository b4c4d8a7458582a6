#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "TolvaneCore/base/FastTime.hpp"

using namespace tolvane;

namespace {
constexpr double kJan31 = 1738318830;  // 2025-01-31T10:20:30Z
}

TEST(FastTime, ParseISOTable) {
    struct Case {
        std::string text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"2025-01-31T10:20:30Z", kJan31},
        {"2025-01-31T10:20:30", kJan31},
        {"2025-01-31T10:20:30.5+01:00", kJan31 + 0.5 - 3600},
        {"2025-01-31T10:20:30.125Z", kJan31 + 0.125},
        {"2025-01-31T10:20:30-02:30", kJan31 + 9000},   // "-" adds the offset
        {"2025-01-31T10:20:30+01.00", kJan31 - 3600},   // the hours/minutes separator is not looked at
        {"2025-01-31T10:20:30.+01:00", kJan31 - 3600},  // a full stop without digits
        {"2025-01-31T10:20:30.", kJan31},
        {"2025-01-31T10:20:30+0100", kJan31},  // too short for an offset: UTC
        {"2025-01-31T10:20:30+01:0", kJan31},
        {"2025-01-31T10:20:30+0a:00", kJan31},
        {"2025-01-31T10:20:30 +01:00", kJan31},  // a space designator: the rest is ignored
        {"2025/01/31 10:20:30", kJan31},         // any byte at the separator places
        {std::string("2025\0"
                     "01\xff"
                     "31x10\n20\0"
                     "30",
                     19),
         kJan31},
        {"2025-13-01T00:00:00", 1767225600},  // month 13 runs into the next year
        {"2025-02-30T00:00:00", 1740873600},  // 30 February is 2 March
        {"2025-01-31T24:00:00", 1738368000},  // hour 24 is the next midnight
        {"0000-01-01T00:00:00", -62167219200},
        {"2025-1-31T10:20:30Z", std::nullopt},  // a hyphen on a digit place
        {"2025-01-31T10:20:3", std::nullopt},   // 18 bytes
        {"2025-01-31T10:20:3Z", std::nullopt},
        {"", std::nullopt},
        {"\xef\xbc\x92"
         "025-01-31T10:20:30",
         std::nullopt},  // a full-width digit is not a digit
    };
    for (const auto& c : cases) {
        auto got = FastTime::parseISO(c.text);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.expected) << c.text;
        }
    }
}

TEST(FastTime, ParseISOReadsAnyNumberOfFractionDigits) {
    std::string text = "2025-01-31T10:20:30." + std::string(400, '9') + "+01:00";
    auto got = FastTime::parseISO(text);
    ASSERT_TRUE(got);
    EXPECT_NEAR(*got, kJan31 + 1 - 3600, 1e-6);
}

TEST(FastTime, DayKeyTable) {
    struct Case {
        double timestamp;
        TimeZone zone;
        int expected;
    };
    const Case cases[] = {
        {0, TimeZone::utc(), 19700101},
        {-1, TimeZone::utc(), 19691231},
        {-0.5, TimeZone::utc(), 19691231},  // floored, not cut towards zero
        {86399.9, TimeZone::utc(), 19700101},
        {1738321200, TimeZone::fixed(14 * 3600), 20250201},  // 2025-01-31T11:00Z
        {1738321200, TimeZone::fixed(-12 * 3600), 20250130},
        {951782400, TimeZone::utc(), 20000229},   // 2000 is a leap year
        {4107542400, TimeZone::utc(), 21000301},  // 2100 is not: 28 Feb + 1 day
        {-62135596800, TimeZone::utc(), 10101},   // 0001-01-01
        {std::nan(""), TimeZone::utc(), 19700101},
        {std::numeric_limits<double>::infinity(), TimeZone::fixed(3600), 19700101},
        {1e300, TimeZone::utc(), INT_MAX},
        {-1e300, TimeZone::utc(), INT_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(FastTime::dayKey(c.timestamp, c.zone), c.expected) << c.timestamp;
}

TEST(FastTime, DayKeyFollowsDaylightSavingTime) {
    auto newYork = TimeZone::named("America/New_York");
    ASSERT_TRUE(newYork);
    // 04:30 UTC is 23:30 the day before in winter (UTC-5) but 00:30 the same day in summer (UTC-4).
    EXPECT_EQ(FastTime::dayKey(1704083400, *newYork), 20231231);  // 2024-01-01T04:30Z
    EXPECT_EQ(FastTime::dayKey(1719808200, *newYork), 20240701);  // 2024-07-01T04:30Z
}

TEST(FastTime, ShiftTable) {
    struct Case {
        int key;
        int64_t days;
        int expected;
    };
    const Case cases[] = {
        {20240228, 1, 20240229},
        {20240228, 2, 20240301},
        {20250101, -1, 20241231},
        {20250230, 0, 20250302},
        {20000101, 146097, 24000101},
        {19700101, -719528, 101},
        {20241231, 366, 20260101},
        {20250101, std::numeric_limits<int64_t>::max(), INT_MAX},
        {20250101, std::numeric_limits<int64_t>::min(), INT_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FastTime::shift(c.key, c.days), c.expected) << c.key << " " << c.days;
}

TEST(FastTime, DateTable) {
    auto newYork = *TimeZone::named("America/New_York");
    auto saoPaulo = *TimeZone::named("America/Sao_Paulo");
    auto havana = *TimeZone::named("America/Havana");
    struct Case {
        int key;
        TimeZone zone;
        double expected;
        bool realDay;  // a valid key comes back from dayKey of its start
    };
    const Case cases[] = {
        {20250201, TimeZone::utc(), 1738368000, true},
        {20250201, TimeZone::fixed(3600), 1738368000 - 3600, true},
        {20251301, TimeZone::utc(), 1767225600, false},  // month 13: January of the next year
        {20250230, TimeZone::utc(), 1740873600, false},  // 30 February: 2 March
        {20250013, TimeZone::utc(), 1734048000, false},  // month 0: December of the year before
        {20250100, TimeZone::utc(), 1735603200, false},  // day 0: the last day of the month before
        {20240310, newYork, 1710046800, true},           // the spring-forward day starts at 00:00 EST
        {20240311, newYork, 1710129600, true},           // and the next day at 00:00 EDT
        {20241103, newYork, 1730606400, true},
        {20181104, saoPaulo, 1541300400, true},  // midnight skipped: the day starts at 01:00 -02
        {20231105, havana, 1699156800, true},    // midnight twice: the day starts at the first one
    };
    for (const auto& c : cases) {
        const double start = FastTime::date(c.key, c.zone);
        EXPECT_EQ(start, c.expected) << c.key;
        if (c.realDay) {
            EXPECT_EQ(FastTime::dayKey(start, c.zone), c.key) << c.key;
            EXPECT_EQ(FastTime::dayKey(start - 1, c.zone), FastTime::shift(c.key, -1)) << c.key;
        }
    }
}

TEST(FastTime, NowIsTheSystemClock) {
    const auto before = std::time(nullptr);
    const double now = FastTime::now();
    const auto after = std::time(nullptr);
    EXPECT_GT(now, 1.7e9);  // after 2023-11
    // Between the whole seconds read around it (give or take the second's own rounding), however long
    // the machine took between the reads.
    EXPECT_GT(now, static_cast<double>(before) - 1);
    EXPECT_LT(now, static_cast<double>(after) + 2);
}
