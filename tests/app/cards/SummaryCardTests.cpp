// The summary card: its figures, the stamp day and the fixed rows.
#include <gtest/gtest.h>

#include "CardFixtures.hpp"
#include "TolvaneApp/cards/SummaryCard.hpp"

using namespace tolvane;
using namespace tolvane::card_testing;

// Today's figure carries a trailing plus while the week, marked fully priced, does not. With
// amounts off, the figure is a token count in 亿 units. The erased month shows a dash in both
// modes, so a missing period is never formatted as zero.
TEST(SummaryCard, Figure) {
    ShareBundle bundle = busyBundle();
    bundle.data.at(SharePeriod::today).cost = 12.5;
    bundle.data.at(SharePeriod::week).cost = 99;
    bundle.data.at(SharePeriod::week).fullyPriced = true;
    bundle.data.erase(SharePeriod::month);
    struct Case { SharePeriod period; bool amounts; const char* want; };
    for (const Case& c : {Case{SharePeriod::today, true, "$12.50+"}, Case{SharePeriod::week, true, "$99.00"},
                          Case{SharePeriod::today, false, "1.54 亿"}, Case{SharePeriod::month, true, "—"},
                          Case{SharePeriod::month, false, "—"}})
        EXPECT_EQ(SummaryCard::figure(bundle, c.period, c.amounts), QString::fromUtf8(c.want));
}

// The stamp day is a yyyymmdd integer. While today's record exists it comes from that record and
// not from `now`, so the two calls differ only because today is erased in between.
TEST(SummaryCard, StampDayComesFromTodaysRecordElseTheClock) {
    ShareBundle bundle = busyBundle();
    const double now = 1781000000;  // 2026-06-09 10:13 UTC
    EXPECT_EQ(SummaryCard::stampDay(bundle, now), 20251203);
    bundle.data.erase(SharePeriod::today);
    EXPECT_EQ(SummaryCard::stampDay(bundle, now), 20260609);
}

TEST(SummaryCard, RowsAreTodayWeekMonthYearOnSharedBaselines) {
    // Even with the period set to all, the summary style draws just these four rows; the final
    // check confirms that no all-time row appears.
    const auto log = drawn(busyBundle(), optionsFor(ShareStyle::summary, SharePeriod::all));
    const char* titles[] = {"今天", "本周", "本月", "今年"};
    const double sizes[] = {22, 26, 32, 42};
    double previous = 0;
    for (int i = 0; i < 4; ++i) {
        const auto title = find(log, QString::fromUtf8(titles[i]));
        ASSERT_TRUE(title) << titles[i];
        // `previous` starts at zero and each title's baseline must lie strictly below the last,
        // which pins the row order from top to bottom.
        EXPECT_GT(title->baseline, previous);
        previous = title->baseline;
        // The row's figure shares the title's baseline and has the row's size.
        const auto figure = std::find_if(log.begin(), log.end(), [&](const DrawnText& t) {
            // The figure is the first other text on the title's baseline. This only works while no
            // third text shares a row's baseline.
            return t.baseline == title->baseline && t.text != title->text;
        });
        ASSERT_NE(figure, log.end()) << titles[i];
        EXPECT_DOUBLE_EQ(figure->size, sizes[i]);
        EXPECT_NEAR(figure->box.right(), 336, 1.5);  // tracking -1 leaves the last letter's spacing out
    }
    EXPECT_FALSE(contains(log, QStringLiteral("全部时间")));
}

TEST(SummaryCard, ALongFigureShrinksBesideItsTitleInsteadOfRunningOverIt) {
    ShareBundle bundle = busyBundle();
    // A twelve-digit year cost is too wide for the 42-point row size, so the figure must shrink,
    // start right of its title and keep the title's baseline.
    bundle.data.at(SharePeriod::year).cost = 123'456'789'012.0;
    const auto log = drawn(bundle, optionsFor(ShareStyle::summary, SharePeriod::week));
    const auto title = find(log, QStringLiteral("今年"));
    const auto figure = find(log, QStringLiteral("$123,456,789,012+"));
    ASSERT_TRUE(title && figure);
    EXPECT_LT(figure->size, 42);
    EXPECT_GT(figure->box.left(), title->box.right());
    EXPECT_EQ(figure->baseline, title->baseline);
}
