/*
 * Names the share periods, giving each a raw value and a title, and finds the first day of each
 * period from a day key written as yyyymmdd, such as 20240315. Weeks start on Monday, and "all"
 * has no start.
 */
#include "TolvaneCore/ShareData.hpp"

#include "TolvaneCore/FastTime.hpp"
#include "TolvaneCore/TimeZone.hpp"

namespace tolvane {

std::string_view rawValue(SharePeriod period) {
    switch (period) {
        case SharePeriod::today: return "today";
        case SharePeriod::week: return "week";
        case SharePeriod::month: return "month";
        case SharePeriod::year: return "year";
        case SharePeriod::all: return "all";
    }
    // Reached only for a value outside the enumeration.
    return "";
}

std::optional<SharePeriod> sharePeriodFromRaw(std::string_view text) {
    for (SharePeriod p : SharePeriodInfo::allCases)
        if (rawValue(p) == text) return p;
    return std::nullopt;
}

std::string_view title(SharePeriod period) {
    switch (period) {
        case SharePeriod::today: return "今天";
        case SharePeriod::week: return "本周";
        case SharePeriod::month: return "本月";
        case SharePeriod::year: return "今年";
        case SharePeriod::all: return "全部时间";
    }
    return "";
}

namespace {

// Days since 1970-01-01 of a Gregorian date (valid month and day).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Counts 400-year eras of 146097 days. For 1970-01-01 this gives y = 1969, doy = 306, doe =
    // 135080, and 584388 + 135080 − 719468 = 0.
    return era * 146097 + doe - 719468;
}

// 1 = Sunday ... 7 = Saturday; none when the key is not a date.
std::optional<int> weekday(int dayKey) {
    const int64_t y = dayKey / 10000, m = dayKey / 100 % 100, d = dayKey % 100;
    if (dayKey <= 0 || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    const int64_t days = daysFromCivil(y, m, d);
    // Day 0 was a Thursday, so (0 + 4) % 7 + 1 = 5; the second % 7 keeps dates before 1970 in
    // range.
    return static_cast<int>(((days + 4) % 7 + 7) % 7) + 1;
}

}  // namespace

std::optional<int> startDay(SharePeriod period, int today) {
    switch (period) {
        case SharePeriod::today: return today;
        case SharePeriod::week: {
            auto w = weekday(today);
            // A key that is not a date falls back to the current day. When that fails too,
            // value_or(2), Monday, gives a shift of 0.
            if (!w) w = weekday(FastTime::dayKey(FastTime::now(), TimeZone::current()));
            // Days back to Monday: Monday 2 → 0, Sunday 1 → 6, Saturday 7 → 5.
            return FastTime::shift(today, -((w.value_or(2) + 5) % 7));
        }
        // 20240315 gives 20240301.
        case SharePeriod::month: return today / 100 * 100 + 1;
        // 20240315 gives 20240101.
        case SharePeriod::year: return today / 10000 * 10000 + 101;
        case SharePeriod::all: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace tolvane
