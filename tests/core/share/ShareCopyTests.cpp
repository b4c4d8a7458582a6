/*
 * Tests ShareCopy, which turns a ShareData into the text of the share cards. That text is a
 * persona chosen by rules tried in order, ledger lines per period, receipt notes, and counts
 * grouped by ICU's default locale. DefaultLocale swaps that default for one scope, so a locale set
 * by one test does not leak into others.
 */
#include <gtest/gtest.h>

#include <unicode/locid.h>

#include "TolvaneCore/base/UserLocale.hpp"
#include "TolvaneCore/share/ShareCopy.hpp"

using namespace tolvane;

namespace {

// A month record with today's key and the month start; every other field keeps the constructor's
// default.
ShareData data(SharePeriod period = SharePeriod::month) { return ShareData(period, 20260115, 20260101); }

// Sets ICU's default locale for one test and restores the previous one.
struct DefaultLocale {
    // This is initialised before the constructor body runs, so it captures the default in force
    // before the swap; status results are not checked.
    icu::Locale saved = icu::Locale::getDefault();
    explicit DefaultLocale(const char* name) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    // Runs when the scope ends, including after a failed ASSERT returns early.
    ~DefaultLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(saved, status);
    }
};

}  // namespace

// Rules are tried in order: a late share of at least 0.3, then a top project share of at least
// 0.6, then many projects (7 qualifies, 4 does not), then bands of the peak hour. A 0.75 share
// with 7 projects still picks the one-project persona. A missing peak lands in the same band as 14
// and 15, and 4 and 22 both reach the night persona through the peak alone.
TEST(ShareCopy, PersonaRulesInOrder) {
    struct Case {
        const char* name;
        double lateShare;
        std::optional<double> topShare;
        int64_t projects;
        std::optional<int> peak;
        std::optional<std::string> projectName;
        const char* title;
        const char* line2;
        const char* line3;
    };
    const Case cases[] = {
        {"late share at the threshold", 0.3, 0.9, 9, 10, {}, "夜里不睡的人",
         "30% 的对话发生在晚上十点以后。安静，才写得动。", "城市睡了，我和它还在把明天要用的东西做出来。"},
        {"late share just below falls through", 0.2999, {}, 0, 10, {}, "上午的专注者",
         "午饭前把硬骨头啃完，是我对自己的交代。", "一整个上午不说话，只和它对话。"},
        {"top project at 0.6, named", 0, 0.6, 1, 10, std::string("tolvane"), "只认一个项目的匠人",
         "60% 的心思都花在「tolvane」上了。", "一件事做到底，比十件事做一半更像我。"},
        {"top project at 0.6, unnamed", 0, 0.6, 1, 10, {}, "只认一个项目的匠人", "60% 的心思都花在这个项目上了。",
         "一件事做到底，比十件事做一半更像我。"},
        {"one project beats many projects", 0, 0.75, 7, 10, {}, "只认一个项目的匠人",
         "75% 的心思都花在这个项目上了。", "一件事做到底，比十件事做一半更像我。"},
        {"many projects", 0, 0.5, 7, 10, std::string("x"), "多线程指挥官", "左手一个需求，右手一个 bug，中间是它。",
         "不是我分身有术，是它替我开了好几条线。"},
        {"early", 0, {}, 4, 5, {}, "清晨开工者", "一天里最清醒的那几个小时，我都给了它。",
         "早起不是自律，是想在别人上线前先做完。"},
        {"peak 14", 0, {}, 0, 14, {}, "午后不打烊", "下午两点到四点，是我们配合得最好的时间。",
         "咖啡续到第二杯，对话续到第一百次。"},
        {"peak 15", 0, {}, 0, 15, {}, "午后不打烊", "下午两点到四点，是我们配合得最好的时间。",
         "咖啡续到第二杯，对话续到第一百次。"},
        {"no peak", 0, {}, 0, {}, {}, "午后不打烊", "下午两点到四点，是我们配合得最好的时间。",
         "咖啡续到第二杯，对话续到第一百次。"},
        {"peak 18", 0, {}, 0, 18, {}, "下午五点的赶工者", "离下班越近，我问得越快。",
         "每天最后两小时，是我和它一起冲刺的时间。"},
        {"peak 21", 0, {}, 0, 21, {}, "晚饭后的第二班", "吃完饭，打开终端，第二个工作日开始了。",
         "白天是别人的需求，晚上是我自己的想法。"},
        {"peak 4 is the night band", 0, {}, 0, 4, {}, "夜里不睡的人", "城市睡了，我和它还在把明天要用的东西做出来。",
         "安静的时候，才写得动最难的那部分。"},
        {"peak 22 is the night band", 0, {}, 0, 22, {}, "夜里不睡的人",
         "城市睡了，我和它还在把明天要用的东西做出来。", "安静的时候，才写得动最难的那部分。"},
    };
    for (const auto& c : cases) {
        ShareData d = data();
        d.lateShare = c.lateShare;
        // The topProject name is not what the text shows. The quoted name comes from the separate
        // projectName argument, and without it a generic phrase is used.
        if (c.topShare) d.topProject = ShareData::TopProject{"repo", *c.topShare};
        d.projectCount = c.projects;
        d.peakHour = c.peak;
        const SharePersona p = ShareCopy::persona(d, c.projectName);
        EXPECT_EQ(p.title, c.title) << c.name;
        ASSERT_EQ(p.lines.size(), 3u) << c.name;
        EXPECT_EQ(p.lines[1], c.line2) << c.name;
        EXPECT_EQ(p.lines[2], c.line3) << c.name;
    }
}

TEST(ShareCopy, PersonaLabelsAndCounts) {
    ShareData d = data();
    d.topProject = ShareData::TopProject{"repo", 0.6};
    EXPECT_EQ(ShareCopy::persona(d, std::string("app")).lines[0], "别的都可以等，「app」不行。");
    EXPECT_EQ(ShareCopy::persona(d, std::nullopt).lines[0], "别的都可以等，这个项目不行。");

    ShareData many = data();
    // The project count is written as plain digits, not through count().
    many.projectCount = 12345;
    EXPECT_EQ(ShareCopy::persona(many, std::nullopt).lines[0], "12345 个项目同时在跑，我只负责把它们串起来。");

    // Halves round away from zero.
    ShareData late = data();
    // 62.5% rounds to 63.
    late.lateShare = 0.625;
    EXPECT_EQ(ShareCopy::persona(late, std::nullopt).lines[1], "63% 的对话发生在晚上十点以后。安静，才写得动。");
}

TEST(ShareCopy, LedgerLinesPerPeriod) {
    ShareData today = data(SharePeriod::today);
    today.calls = 42;
    EXPECT_EQ(ShareCopy::ledgerLines(today, "1.2 万"),
              (std::vector<std::string>{"今天的难题，有 42 次是我们一起解决的。", "今天写下的每一行，它都读过不止一遍。",
                                        "又是和它一起把今天做完的一天。"}));

    ShareData all = data(SharePeriod::all);
    all.activeDays = 1234;
    EXPECT_EQ(ShareCopy::ledgerLines(all, "3.4 亿"),
              (std::vector<std::string>{"这些日子里有 1234 天，我把最难的那部分交给了它。",
                                        "1234 个日子里，它总是比任何人都先听到我的想法。",
                                        "这些日子里写下的东西里，有它的 3.4 亿 个 token。"}));

    const std::pair<SharePeriod, const char*> prefixes[] = {
        {SharePeriod::week, "本周有 0 天"}, {SharePeriod::month, "本月有 0 天"}, {SharePeriod::year, "今年有 0 天"}};
    for (const auto& [period, start] : prefixes)
        EXPECT_EQ(ShareCopy::ledgerLines(data(period), "0").front().rfind(start, 0), 0u) << rawValue(period);
}

// The third note appears only when both times are given and they differ. Equal times or a missing
// one leave only the two notes that quote the call count.
TEST(ShareCopy, ReceiptNotes) {
    ShareData d = data(SharePeriod::today);
    d.calls = 7;
    const std::vector<std::string> two{"说好只问一个小问题，结果问了 7 次。", "7 次「再帮我看一下」，它一次都没嫌烦。"};
    EXPECT_EQ(ShareCopy::receiptNotes(d, std::string("09:12"), std::string("09:12")), two);
    EXPECT_EQ(ShareCopy::receiptNotes(d, std::string("09:12"), std::nullopt), two);
    EXPECT_EQ(ShareCopy::receiptNotes(d, std::nullopt, std::string("23:40")), two);
    auto three = two;
    three.push_back("从 09:12 到 23:40，它一直在。");
    EXPECT_EQ(ShareCopy::receiptNotes(d, std::string("09:12"), std::string("23:40")), three);
    EXPECT_EQ(ShareCopy::summaryLines().size(), 3u);
}

// count() groups by the default locale, sign included. The receipt notes pass the call count
// through it, while active days stay plain.
TEST(ShareCopy, CountGroupsByLocale) {
    {
        DefaultLocale us("en_US");
        EXPECT_EQ(ShareCopy::count(1234567), "1,234,567");
        EXPECT_EQ(ShareCopy::count(-1000), "-1,000");
        EXPECT_EQ(ShareCopy::count(0), "0");
        // Only count() groups: days and percentages stay plain digits.
        ShareData d = data(SharePeriod::year);
        d.activeDays = 1234;
        d.calls = 1234;
        EXPECT_EQ(ShareCopy::ledgerLines(d, "x")[1], "1234 个日子里，它总是比任何人都先听到我的想法。");
        EXPECT_EQ(ShareCopy::receiptNotes(d, {}, {})[0], "说好只问一个小问题，结果问了 1,234 次。");
    }
    {
        DefaultLocale de("de_DE");
        EXPECT_EQ(ShareCopy::count(1234567), "1.234.567");
    }
}

// The cards' figures are grouped by the user's locale with the C and POSIX locales taken as en_US; the
// copy beside them follows the same rule, so "123,456,789 次" never sits beside an ungrouped count.
TEST(ShareCopy, CountUnderTheCAndPosixLocalesGroupsLikeTheFigures) {
    // ICU may report the C or POSIX locales as en_US_POSIX or c, and both must group with commas.
    // count() must also agree with groupedInteger, which the figures use. French groups with a
    // narrow no-break space.
    const struct {
        const char* icuDefault;  // what ICU makes of LANG
        const char* expected;
    } cases[] = {
        {"en_US_POSIX", "123,456,789"},  // LANG=C or POSIX
        {"c", "123,456,789"},
        {"en_US", "123,456,789"},
        {"de_DE", "123.456.789"},
        {"fr_FR", "123\u202f456\u202f789"},
    };
    for (const auto& c : cases) {
        DefaultLocale locale(c.icuDefault);
        const std::string expected = c.expected;
        EXPECT_EQ(ShareCopy::count(123456789), expected) << c.icuDefault;
        EXPECT_EQ(ShareCopy::count(123456789), groupedInteger(123456789)) << c.icuDefault;
        ShareData d = data(SharePeriod::today);
        d.calls = 123456789;
        EXPECT_EQ(ShareCopy::ledgerLines(d, "x")[0], "今天的难题，有 " + expected + " 次是我们一起解决的。") << c.icuDefault;
    }
}
