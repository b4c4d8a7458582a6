/*
 * Checks the shell's pure rules on plain values, without windows. The rules cover the tray icon
 * for the top alert severity and a mute end time, money and token texts, the sidebar badge, the
 * panel list's height cap, the cache-hit text, the alert strip and the sidebar pages. Each rule is
 * called with hand-built input and its result compared. The two helpers build a usage row and an
 * alert record with just the fields the cases vary.
 */
#include <gtest/gtest.h>

#include "TolvaneApp/shell/ShellRules.hpp"

namespace tolvane {
namespace {

using DS::Palette::Token;

UsageRow row(double cost, int64_t unpriced, Tokens tokens = {}) {
    UsageRow r;
    r.cost = cost;
    r.unpricedTokens = unpriced;
    r.tokens = tokens;
    return r;
}

// The title doubles as the id. seen sets seenAt to 1, and an unseen record leaves seenAt unset.
AlertRecord alert(AlertSeverity severity, std::string title = "t", bool seen = false, bool acknowledged = false) {
    AlertRecord r;
    r.alert.id = title;
    r.alert.severity = severity;
    r.alert.title = title;
    r.alert.message = "m";
    if (seen) r.seenAt = 1;
    r.acknowledged = acknowledged;
    return r;
}

TEST(ShellRules, TrayIconFollowsTheTopSeverityAndTheMute) {
    const std::string gauge = "gauge.with.dots.needle.33percent", triangle = "exclamationmark.triangle.fill";
    // muted is the time the mute ends, and it hides the alert icon only while later than now. 200
    // against 100 hides a critical alert, while 100 against 100 and 50 against 100 do not. An info
    // alert keeps the gauge.
    struct Case {
        std::optional<AlertSeverity> top;
        std::optional<double> muted;
        double now;
        std::string icon;
    } cases[] = {
        {std::nullopt, std::nullopt, 100, gauge},
        {AlertSeverity::info, std::nullopt, 100, gauge},
        {AlertSeverity::warning, std::nullopt, 100, triangle},
        {AlertSeverity::critical, 200, 100, gauge},
        {AlertSeverity::critical, 100, 100, triangle},  // the mute has run out
        {AlertSeverity::warning, 50, 100, triangle},
    };
    for (const Case& c : cases) EXPECT_EQ(ShellRules::trayIconName(c.top, c.muted, c.now), c.icon) << c.now;
}

TEST(ShellRules, MoneyAndTokenTexts) {
    // The tray text rounds 3.456 to 3.46 and adds no + even with unpriced tokens. amountText adds
    // + when a cost comes with unpriced tokens, shows a dash when unpriced tokens have no cost,
    // and shows $0.00 when there are neither.
    EXPECT_EQ(ShellRules::trayLabelText(row(3.456, 500)), "$3.46");  // never "+" in the tray
    EXPECT_EQ(ShellRules::amountText(row(0, 500)), "—");
    EXPECT_EQ(ShellRules::amountText(row(12.5, 500)), "$12.50+");
    EXPECT_EQ(ShellRules::amountText(row(1.5, 0)), "$1.50");
    EXPECT_EQ(ShellRules::amountText(row(0, 0)), "$0.00");
    EXPECT_EQ(ShellRules::tokenText(Tokens{}), "0 token");
    EXPECT_NE(ShellRules::standInTitle(row(0, 0)), "Tolvane");
}

TEST(ShellRules, SidebarBadgeCountsUnseenAlertsInTheirTopColour) {
    // Only alerts neither seen nor acknowledged are counted, and the colour comes from the most
    // severe of them. In the fourth case the critical alert is seen, so one warning is left. Info
    // alone takes the secondary ink, and none gives no badge.
    struct Case {
        std::vector<AlertRecord> active;
        std::optional<std::string> text;
        Token colour;
    } cases[] = {
        {{}, std::nullopt, Token::inkSecondary},
        {{alert(AlertSeverity::info), alert(AlertSeverity::critical)}, "2", Token::critical},
        {{alert(AlertSeverity::info)}, "1", Token::inkSecondary},
        {{alert(AlertSeverity::warning), alert(AlertSeverity::critical, "c", true)}, "1", Token::warningText},
        {{alert(AlertSeverity::critical, "a", true), alert(AlertSeverity::warning, "b", false, true)}, std::nullopt,
         Token::inkSecondary},
    };
    for (const Case& c : cases) {
        const auto badge = ShellRules::sidebarBadge(c.active);
        ASSERT_EQ(badge.has_value(), c.text.has_value());
        if (!badge) continue;
        EXPECT_EQ(badge->text, *c.text);
        EXPECT_EQ(badge->background, c.colour);
        EXPECT_EQ(badge->accessibleName, *c.text + " 条未读预警");
    }
}

TEST(ShellRules, PanelListCapAndShownHeight) {
    // The cap grows with the given height: 600 → 200, 900 → 430, 1200 → 460, and an unknown height
    // → 330. The shown height is the smaller of the cap and the list's own height.
    EXPECT_EQ(ShellRules::panelListCap(900), 430);
    EXPECT_EQ(ShellRules::panelListCap(1200), 460);
    EXPECT_EQ(ShellRules::panelListCap(600), 200);
    EXPECT_EQ(ShellRules::panelListCap(std::nullopt), 330);
    EXPECT_EQ(ShellRules::shownListHeight(430, 250), 250);
    EXPECT_EQ(ShellRules::shownListHeight(200, 250), 200);
}

TEST(ShellRules, CacheHitAndHeaderLabel) {
    // With the first and third fields zero there is no rate, only a dash. With 100 and 300 there,
    // 300 / 400 gives 75%.
    EXPECT_EQ(ShellRules::cacheHitText(Tokens{0, 900, 0, 0}), "缓存命中 —");
    EXPECT_EQ(ShellRules::cacheHitText(Tokens{100, 0, 300, 0}), "缓存命中 75%");
    EXPECT_EQ(ShellRules::panelHeaderLabel(true), "今天 · 演示数据");
    EXPECT_EQ(ShellRules::panelHeaderLabel(false), "今天");
}

TEST(ShellRules, AlertStripDescribesTheLeadAlert) {
    EXPECT_FALSE(ShellRules::alertStrip({}).has_value());
    const auto one = ShellRules::alertStrip({alert(AlertSeverity::warning, "w")});
    ASSERT_TRUE(one);
    // A single alert has no "more" badge. A warning or info lead gets the cream tint, a critical
    // lead the peach one.
    EXPECT_FALSE(one->badge);
    EXPECT_EQ(one->tint, Token::tintCream);
    const auto three = ShellRules::alertStrip(
        {alert(AlertSeverity::critical, "峰值"), alert(AlertSeverity::warning), alert(AlertSeverity::info)});
    ASSERT_TRUE(three);
    // The badge counts the alerts other than the lead: 3 − 1 = 2. The title and accessible name
    // come from the most severe alert.
    EXPECT_EQ(three->badge, "另有 2 条");
    EXPECT_EQ(three->tint, Token::tintPeach);
    EXPECT_EQ(three->title, "峰值");
    EXPECT_EQ(three->accessibleName, "3 条预警，最严重的是：峰值。点按查看");
    EXPECT_EQ(ShellRules::alertStrip({alert(AlertSeverity::info)})->tint, Token::tintCream);
}

TEST(ShellRules, SidebarListsSevenPagesInTwoGroups) {
    std::vector<std::string> titles;
    for (const auto& g : ShellRules::sidebarGroups())
        for (const auto& e : g.entries) titles.push_back(e.title);
    // Seven titles across the groups, in this order. With no section given, the overview is
    // selected.
    EXPECT_EQ(titles, (std::vector<std::string>{"概览", "模型", "项目", "会话", "预警", "账号", "设置"}));
    EXPECT_EQ(ShellRules::selectedSection(std::nullopt), Section::overview);
}

}  // namespace
}  // namespace tolvane
