// The alerts page's pure rules by tables: the baseline text, the row's footnote and acknowledge button,
// the mute menu and the cards' texts. Times are written in UTC (the test environment pins TZ).
#include <gtest/gtest.h>

#include "TolvaneApp/pages/alerts/AlertsRules.hpp"

namespace tolvane {
namespace {

using namespace AlertsRules;

// Builds a UsageBaseline from two optional token counts, so each table row can state which halves
// of the baseline are known.
UsageBaseline baseline(std::optional<int64_t> peak, std::optional<int64_t> day) {
    UsageBaseline b;
    b.peakHour = peak;
    b.typicalDay = day;
    return b;
}

// The four rows cover no baseline, both values, only the typical day, and neither value. Counts
// are shown in units of 万 (10,000), so 6,560,000 reads 656 and 7,620,000 reads 762.
TEST(AlertsRules, BaselineText) {
    struct Case {
        std::optional<UsageBaseline> baseline;
        QString expected;
    };
    const std::vector<Case> cases{
        {std::nullopt, "正在计算你的用量基线…"},
        {baseline(6'560'000, 7'620'000), "你的基线（近 14 天）：高峰小时 656 万 token · 平日 762 万 token"},
        {baseline(std::nullopt, 7'620'000), "你的基线（近 14 天）：平日 762 万 token"},
        {baseline(std::nullopt, std::nullopt),
         "历史数据还不够（需要至少 24 个有用量的小时和 5 个有用量的日子），暂时只有额度、运行过久和项目过多三类预警。"},
    };
    for (const auto& c : cases) EXPECT_EQ(baselineText(c.baseline), c.expected);
}

// Every row shares one firstSeen instant and varies the count, the resolution and the
// acknowledgement. A count of 1 adds no reminder tally, and a resolution replaces the tally with
// its end time.
TEST(AlertsRules, FootnoteAndAcknowledgeButton) {
    struct Case {
        int64_t notifyCount;
        std::optional<double> resolvedAt;
        bool acknowledged;
        QString footnote;
        bool buttonWithAction;
    };
    // The last row resolves 10,000 s after firstSeen, which is 2 h 46 min 40 s, carrying 08:13:20
    // to 11:00. A resolved alert loses the button even though it is not acknowledged.
    const std::vector<Case> cases{
        {1, std::nullopt, false, "12月14日 08:13 出现", true},
        {3, std::nullopt, false, "12月14日 08:13 出现 · 已提醒 3 次", true},
        {3, std::nullopt, true, "12月14日 08:13 出现 · 已提醒 3 次", false},
        {3, 1765710000.0, false, "12月14日 08:13 出现 · 12月14日 11:00 解除", false},
    };
    for (const auto& c : cases) {
        AlertRecord r;
        r.firstSeen = 1765700000;
        r.notifyCount = c.notifyCount;
        r.resolvedAt = c.resolvedAt;
        r.acknowledged = c.acknowledged;
        EXPECT_EQ(footnote(r), c.footnote);
        EXPECT_EQ(showsAcknowledge(r, true), c.buttonWithAction) << c.notifyCount;
        EXPECT_FALSE(showsAcknowledge(r, false));  // rows without the action never show it
    }
}

// A mute end counts only when it lies strictly after now. A past end and an end equal to now both
// give the three durations. now + 3600 gives the single cancel item and a note naming 09:13, one
// hour after 08:13.
TEST(AlertsRules, MuteMenuFollowsTheMuteEnd) {
    const double now = 1765700000;
    const std::vector<MuteItem> unmuted{{"静音 1 小时", 1.0}, {"静音 4 小时", 4.0}, {"静音 12 小时", 12.0}};
    struct Case {
        std::optional<double> until;
        std::vector<MuteItem> items;
        QString label;
        std::optional<QString> note;
    };
    const std::vector<Case> cases{
        {std::nullopt, unmuted, "静音", std::nullopt},
        {now - 60, unmuted, "静音", std::nullopt},  // an expired mute reads as none
        {now, unmuted, "静音", std::nullopt},
        {now + 3600, {{"取消静音", std::nullopt}}, "已静音", "已静音到 12月14日 09:13，期间照常记录但不弹通知"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(muteItems(c.until, now), c.items);
        EXPECT_EQ(muteLabel(isMuted(c.until, now)).text, c.label);
        EXPECT_EQ(muteNote(c.until, now), c.note);
    }
}

TEST(AlertsRules, ActiveCardTexts) {
    AlertRules off = AlertRules::standard();
    // The chained assignment turns every rule kind off, so allClearTitle sees nothing enabled.
    off.spike.enabled = off.daily.enabled = off.longRun.enabled = off.projects.enabled = false;
    off.fiveHour.enabled = off.weekly.enabled = false;
    AlertRules weeklyOnly = off;
    weeklyOnly.weekly.enabled = true;
    struct Case {
        AlertRules rules;
        QString title;
    };
    // Enabling the weekly window alone is enough to bring back the normal all-clear title.
    for (const auto& c : {Case{AlertRules::standard(), "一切正常"}, Case{off, "预警已全部关闭"}, Case{weeklyOnly, "一切正常"}})
        EXPECT_EQ(allClearTitle(c.rules), c.title);
    // With zero active alerts there is no trailing text at all, rather than "0 条".
    EXPECT_EQ(activeTrailing(0), std::nullopt);
    EXPECT_EQ(activeTrailing(2), QString("2 条"));
}

TEST(AlertsRules, NotificationWarningOnlyWhenWantedAndDenied) {
    using S = Notifying::Status;
    AlertRules quiet = AlertRules::standard();
    quiet.systemNotifications = false;
    struct Case {
        bool wanted;
        S status;
        bool shows;
    };
    // Only the pair of wanted and denied shows the warning. Not wanting notifications silences it,
    // and so do allowed, notDetermined and unavailable.
    for (const auto& c : {Case{true, S::denied, true}, Case{false, S::denied, false}, Case{true, S::allowed, false},
                          Case{true, S::notDetermined, false}, Case{true, S::unavailable, false}})
        EXPECT_EQ(showsNotificationWarning(c.wanted ? AlertRules::standard() : quiet, c.status), c.shows);
    EXPECT_EQ(notificationWarningText(), "系统没有允许 Tolvane 发通知，预警只会显示在这里和面板里。");
}

TEST(AlertsRules, HistoryShowsTheNewestTwelve) {
    struct Case {
        size_t count, rows;
        QString trailing;
    };
    // Rows are capped at 12: 20 gives 12, 12 gives 12, and 3 gives 3. The trailing text follows
    // the capped count, not the total.
    for (const auto& c : {Case{20, 12, "最近 12 条"}, Case{12, 12, "最近 12 条"}, Case{3, 3, "最近 3 条"}}) {
        EXPECT_EQ(historyRows(c.count), c.rows);
        EXPECT_EQ(historyTrailing(c.count), c.trailing);
    }
}

}  // namespace
}  // namespace tolvane
