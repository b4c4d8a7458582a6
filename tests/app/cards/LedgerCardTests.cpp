// The ledger card: its statistics, share bar and legend rules, and what it draws.
#include <gtest/gtest.h>

#include <numeric>

#include "CardFixtures.hpp"
#include "TolvaneApp/cards/LedgerCard.hpp"

using namespace tolvane;
using namespace tolvane::card_testing;

// Each case compares the whole list of (value, label) pairs that LedgerCard::stats returns for one
// record, and the period is streamed on failure so a mismatch names its case; the third pair
// depends on the period: today shows online hours, week shows its best day.
TEST(LedgerCard, StatsByPeriod) {
    using Pairs = std::vector<std::pair<QString, QString>>;
    ShareData today = busyRecord(SharePeriod::today);
    ShareData week = busyRecord(SharePeriod::week);
    ShareData noBest = busyRecord(SharePeriod::month);
    // With bestDay cleared, the month case expects only two pairs, so the missing stat is dropped
    // rather than drawn with a placeholder.
    noBest.bestDay.reset();
    // An empty today record still yields all three pairs, each with a zero value.
    ShareData empty(SharePeriod::today, 0, std::nullopt);
    struct Case { ShareData d; Pairs want; };
    const std::vector<Case> cases{
        {today, {{"1.54 亿", "token"}, {"1.23 万", "次请求"}, {"3 小时", "在线"}}},  // calls written like tokens
        {week, {{"1.54 亿", "token"}, {"1.23 万", "次请求"}, {"12 月 1 日", "最拼的一天"}}},
        {noBest, {{"1.54 亿", "token"}, {"1.23 万", "次请求"}}},
        {empty, {{"0", "token"}, {"0", "次请求"}, {"0 小时", "在线"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(LedgerCard::stats(c.d), c.want) << rawValue(c.d.period);
}

// shareSegments splits the bar width among the shares, leaving a 2-wide gap between neighbours:
// two halves of 312 give (312 - 2) / 2 = 155 each, and a 0.001 share is raised to the 2-wide
// minimum while its neighbour keeps 0.999 × 310.
TEST(LedgerCard, ShareSegments) {
    using S = ShareData::AgentShare;
    struct Case { std::vector<S> shares; std::vector<double> want; };
    const std::vector<Case> cases{
        {{{Agent::codex, 1.0}}, {312}},                                            // one share: the full width
        {{{Agent::claude, 0.999}, {Agent::gemini, 0.001}}, {0.999 * 310, 2}},      // a tiny share still shows
        {{{Agent::claude, 0.5}, {Agent::codex, 0.5}}, {155, 155}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        const auto got = LedgerCard::shareSegments(c.shares, 312);
        // ASSERT ends the whole test on a size mismatch, so the loop below never indexes past the
        // shorter vector.
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-9);
    }
    // Three equal shares leave 312 - 2 × 2 = 308 for the segments, about 102.67 each.
    const auto thirds = LedgerCard::shareSegments({{Agent::claude, 1 / 3.0}, {Agent::codex, 1 / 3.0}, {Agent::gemini, 1 / 3.0}}, 312);
    EXPECT_NEAR(std::accumulate(thirds.begin(), thirds.end(), 0.0) + 2 * 2, 312, 1e-9);  // segments and gaps fill the bar
}

// Each share is rounded to a whole percent by itself; 0.875 becomes 88 and 0.125 becomes 13.
TEST(LedgerCard, LegendRoundsEachShareOnItsOwn) {
    using S = ShareData::AgentShare;
    using Texts = std::vector<QString>;
    struct Case { std::vector<S> shares; Texts want; };
    const std::vector<Case> cases{
        {{{Agent::claude, 1 / 3.0}, {Agent::codex, 1 / 3.0}, {Agent::gemini, 1 / 3.0}},
         {"Claude Code 33%", "Codex 33%", "Gemini CLI 33%"}},  // need not add up to 100
        {{{Agent::gemini, 0.875}, {Agent::claude, 0.125}}, {"Gemini CLI 88%", "Claude Code 13%"}},  // halves away from 0
        {{{Agent::codex, 1.0}}, {"Codex 100%"}},
    };
    for (const Case& c : cases) EXPECT_EQ(LedgerCard::legend(c.shares), c.want);
}

TEST(LedgerCard, FigureCaptionAndNoteFollowAmountsAndPricing) {
    ShareBundle bundle = busyBundle();
    // 1234.7 is shown rounded to a whole dollar with thousands grouping, and while fullyPriced is
    // unset the figure carries a trailing "+".
    bundle.data.at(SharePeriod::week).cost = 1234.7;
    const auto costLog = drawn(bundle, optionsFor(ShareStyle::ledger, SharePeriod::week));
    const auto figure = find(costLog, QStringLiteral("$1,235+"));
    ASSERT_TRUE(figure);
    // The cost figure is drawn at size 56; the token figure below is drawn at 50.
    EXPECT_NEAR(figure->size, 56, 1e-6);
    EXPECT_TRUE(find(costLog, QStringLiteral("按 API 标价折算的等价成本")));
    EXPECT_TRUE(find(costLog, QStringLiteral("按 API 标价折算 · 非实际账单")));

    // Once every item is priced, the figure is expected as "$1,235", without the "+".
    bundle.data.at(SharePeriod::week).fullyPriced = true;
    EXPECT_TRUE(find(drawn(bundle, optionsFor(ShareStyle::ledger, SharePeriod::week)), QStringLiteral("$1,235")));

    // The third argument turns amounts off: the headline becomes the token count, and no pricing
    // note or dollar sign may appear anywhere.
    const auto tokenLog = drawn(bundle, optionsFor(ShareStyle::ledger, SharePeriod::week, false));
    const auto tokens = find(tokenLog, QStringLiteral("1.54 亿"));
    ASSERT_TRUE(tokens);
    EXPECT_NEAR(tokens->size, 50, 1e-6);
    EXPECT_TRUE(find(tokenLog, QStringLiteral("token")));
    EXPECT_FALSE(contains(tokenLog, QStringLiteral("按 API")));
    EXPECT_FALSE(contains(tokenLog, QStringLiteral("$")));
}

TEST(LedgerCard, ALongFigureShrinksToOneLineDownToHalfSize) {
    ShareBundle bundle = busyBundle();
    // "$123,456,789+" is too wide at size 56, so it must shrink to fit on one line within the
    // right padding edge at 336, but never below half size (28).
    bundle.data.at(SharePeriod::year).cost = 123'456'789;
    const auto figure = find(drawn(bundle, optionsFor(ShareStyle::ledger, SharePeriod::year)), QStringLiteral("$123,456,789+"));
    ASSERT_TRUE(figure);
    EXPECT_LT(figure->size, 56);
    EXPECT_GE(figure->size, 28);
    EXPECT_LE(figure->box.right(), 336 + 0.5);
}

// Every run must lie inside the padded area, 24 to 336 across and 26 to 430 down, with small
// tolerances for rounding.
TEST(LedgerCard, LegendOnlyWithSharesAndEverythingInsideThePadding) {
    ShareBundle bundle = busyBundle();
    const auto log = drawn(bundle, optionsFor(ShareStyle::ledger, SharePeriod::today));
    EXPECT_TRUE(find(log, QStringLiteral("Gemini CLI 5%")));
    for (const DrawnText& t : log) {
        EXPECT_GE(t.box.left(), 24 - 0.01) << t.text.toStdString();
        EXPECT_LE(t.box.right(), 336 + 0.5) << t.text.toStdString();
        EXPECT_GE(t.box.top(), 26 - 0.01) << t.text.toStdString();
        EXPECT_LE(t.box.bottom(), 430 + 0.01) << t.text.toStdString();
    }
    // Runs do not overlap each other.
    for (size_t i = 0; i < log.size(); ++i)
        for (size_t j = i + 1; j < log.size(); ++j)
            EXPECT_FALSE(log[i].box.adjusted(0, 1, 0, -1).intersects(log[j].box.adjusted(0, 1, 0, -1)))
                << log[i].text.toStdString() << " / " << log[j].text.toStdString();

    // With no agent shares, neither the bar's legend nor any percentage is drawn.
    bundle.data.at(SharePeriod::today).agentShares.clear();
    EXPECT_FALSE(contains(drawn(bundle, optionsFor(ShareStyle::ledger, SharePeriod::today)), QStringLiteral("%")));
}
