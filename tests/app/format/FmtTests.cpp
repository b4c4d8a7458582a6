/*
 * Checks Fmt's text forms for token counts, dollar costs, locale grouping, Chinese dates, bucket
 * labels, relative times and project names against exact strings. Results depend on ICU's default
 * locale and the process time zone, so main pins Asia/Shanghai and en_US before any test runs, and
 * LocaleGuard changes the locale only for one block.
 */
#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "TolvaneApp/model/Fmt.hpp"

namespace tolvane {
namespace {

// Moments in the pinned zone, Asia/Shanghai (UTC+8, no daylight saving time). 3 December 2025 is a Wednesday.
constexpr double dec3At0905 = 1764723900;
// One hour after 09:05 on the same day.
constexpr double dec3At1005 = 1764727500;
// 23:00, one hour before the local day changes.
constexpr double dec3At2300 = 1764774000;

/// Sets ICU's default locale for one test and puts en_US back.
class LocaleGuard {
  public:
    explicit LocaleGuard(const char* name) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    // Runs even when an expectation in the block fails, so later tests still see en_US.
    ~LocaleGuard() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
};

TEST(Fmt, tokensPickTheUnitFirstAndTrimBySignedValue) {
    const struct {
        int64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {9999, "9999"},
        {10000, "1.00 万"},
        {123456, "12.3 万"},
        {1234567, "123 万"},
        {12345678, "1,235 万"},
        {99999999, "10,000 万"},
        {100000000, "1.00 亿"},
        {123456789012, "1,235 亿"},
        {-42, "-42"},
        {-12345, "-1.23 万"},
        {-5000000, "-500.00 万"},
        {-9999, "-9999"},
        {INT64_MIN, "-92233720368.55 亿"},
        {INT64_MAX, "92,233,720,369 亿"},
    };
    // Below 10000 the count is whole; above, it takes 万 or 亿, with two decimals under 10 units,
    // one under 100 and none after that, grouped. Negatives take the unit by magnitude but are
    // trimmed by their signed value, always below those thresholds, so they keep two decimals and
    // no grouping, as -500.00 万 and the INT64_MIN row show.
    for (const auto& c : cases) EXPECT_EQ(Fmt::tokens(c.value), c.text) << c.value;
}

TEST(Fmt, costsAndAxisCosts) {
    const struct {
        double dollars;
        const char* cost;
        const char* axis;
    } cases[] = {
        {0, "$0.00", "$0"},
        {50, "$50.00", "$50"},
        {0.5, "$0.50", "$0.50"},
        {99.999, "$100.00", "$100.00"},
        {100, "$100", "$100"},
        {150.25, "$150", "$150"},
        {999.4, "$999", "$999"},
        {1234.4, "$1,234", "$1,234"},
        {1234.5, "$1,234", "$1,234"},  // half to even
        {1235.5, "$1,236", "$1,236"},
        {2500, "$2,500", "$2,500"},
        {-3.5, "$-3.50", "$-3.50"},
    };
    for (const auto& c : cases) {
        // Cost keeps cents below 100 and rounds to whole dollars from 100, half to even; 99.999
        // gives $100.00 because the form is chosen on the unrounded value, and the minus sign
        // follows the dollar sign. axisCost drops .00 only for whole values under 100.
        EXPECT_EQ(Fmt::cost(c.dollars), c.cost) << c.dollars;
        EXPECT_EQ(Fmt::axisCost(c.dollars), c.axis) << c.dollars;
    }
}

TEST(Fmt, numbersThatAreNotFiniteDoNotCrash) {
    for (double d : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), 1e300, -1e300}) {
        // Non-finite and huge inputs only need to yield some text; the wording is left open.
        EXPECT_FALSE(Fmt::cost(d).empty());
        EXPECT_FALSE(Fmt::axisCost(d).empty());
        EXPECT_FALSE(Fmt::dateTime(d).empty());
        EXPECT_FALSE(Fmt::relative(d, 1764723900).empty());
    }
}

TEST(Fmt, groupingFollowsTheUserLocale) {
    EXPECT_EQ(Fmt::full(1234567), "1,234,567");
    EXPECT_EQ(Fmt::full(-42), "-42");
    {
        LocaleGuard german("de_DE");
        EXPECT_EQ(Fmt::full(1234567), "1.234.567");
        // The German grouping dot reaches tokens and costs too, not only full.
        EXPECT_EQ(Fmt::tokens(12345678), "1.235 万");
        EXPECT_EQ(Fmt::cost(1234.4), "$1.234");
        EXPECT_EQ(Fmt::cost(12.5), "$12.50");  // the C-style forms never take the locale's decimal comma
    }
    {
        LocaleGuard posix("en_US_POSIX");  // what ICU makes of LANG=C: grouped like en_US
        EXPECT_EQ(Fmt::full(1234567), "1,234,567");
    }
}

TEST(Fmt, datesInChineseAndTheLocalZone) {
    EXPECT_EQ(Fmt::clock(dec3At0905, false), "09:05");
    EXPECT_EQ(Fmt::clock(dec3At0905, true), "12月3日 09:05");
    // The fraction of a second is dropped: 09:05 plus 0.75 s still reads 09:05.
    EXPECT_EQ(Fmt::dateTime(dec3At0905 + 0.75), "12月3日 09:05");
    EXPECT_EQ(Fmt::day(dec3At2300), "12月3日 周三");
    // The day label changes at local midnight, so an hour after 23:00 is the 4th, a Thursday.
    EXPECT_EQ(Fmt::day(dec3At2300 + 3600), "12月4日 周四");
}

TEST(Fmt, bucketLabelsCarryTheDayOnlyOnTheStart) {
    EXPECT_EQ(Fmt::bucketLabel(dec3At1005, 300), "10:05 – 10:10");
    // The 23:00 bucket shows the date only on its start, and its end reads 00:00 without the next
    // day.
    EXPECT_EQ(Fmt::bucketLabel(dec3At2300, 3600), "12月3日 23:00 – 00:00");
    EXPECT_EQ(Fmt::bucketLabel(dec3At1005, 900), "10:05 – 10:20");
}

TEST(Fmt, relativeTimesTakeTheLargestUnitThatDiffers) {
    const double now = dec3At1005;
    const struct {
        double moment;
        const char* text;
    } cases[] = {
        {now - 180, "3分钟前"},
        {now - 90, "1分钟前"},
        {now + 7200 + 59, "2小时后"},
        {now - 3 * 86400, "3天前"},
        {now + 14 * 86400, "2周后"},
        {now - 20.5, "20秒前"},
        {now - 0.4, "0秒前"},  // a moment just gone is past, not "in 0 seconds"
        {now + 0.4, "0秒后"},
    };
    // The unit is the largest that differs and the count is truncated: 7259 s ahead reads 2 hours,
    // 90 s ago 1 minute, 20.5 s ago 20 seconds.
    for (const auto& c : cases) EXPECT_EQ(Fmt::relative(c.moment, now), c.text) << c.moment - now;
    // The one-argument form measures from the current time, so these checks look only for the unit
    // and direction.
    EXPECT_NE(Fmt::relative(std::time(nullptr) + 600.0).find("分钟后"), std::string::npos);
    EXPECT_NE(Fmt::relative(std::time(nullptr) - 5 * 3600.0).find("小时前"), std::string::npos);
}

TEST(Fmt, projectNames) {
    const struct {
        const char* key;
        const char* name;
    } cases[] = {
        {"", "（未知项目）"},
        {"gemini:3f9a0c/b", "gemini:3f9a0c/b"},
        {"/a/b", "b"},
        {"/a/b/", "b"},
        {"/a/b//", "b"},
        {"name", "name"},
        {"/", "/"},
    };
    // Paths show their last non-empty component, ignoring trailing slashes, while the gemini: key
    // stays whole though it has a slash, and the root stays /.
    for (const auto& c : cases) EXPECT_EQ(Fmt::project(c.key), c.name) << c.key;
}

}  // namespace
}  // namespace tolvane

int main(int argc, char** argv) {
    // Before the first ICU call: ICU keeps the zone and the locale it first sees.
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
