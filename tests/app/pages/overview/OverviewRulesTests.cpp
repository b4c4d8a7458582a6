// The overview's texts by tables: the comparison with the previous period, the range title, the headline
// figures, the ledgers and their shares.
#include <gtest/gtest.h>

#include "TolvaneApp/pages/overview/OverviewRules.hpp"
#include "TolvaneApp/pages/frame/PageRules.hpp"

namespace tolvane {
namespace {

// Puts all tokens into input and passes the key as the row's first constructor field. Unpriced
// tokens default to none.
UsageRow row(double cost, int64_t tokens, int64_t unpriced = 0, std::string key = {}) {
    UsageRow r({std::move(key)});
    r.cost = cost;
    r.tokens.input = tokens;
    r.unpricedTokens = unpriced;
    return r;
}

TEST(OverviewRules, Comparison) {
    struct Case {
        TimeRange range;
        UsageRow totals;
        std::optional<UsageRow> previous;
        QString expected;
    };
    // 12.5 against 10 is +25%, and 6.24 against 10 is −37.6%, shown as 38%. A 0.5% change reads as
    // flat. With no cost on one side, 2000 tokens against 1000 give +100%. An empty previous
    // period gets its own text, and two empty periods give none. The all range has no previous
    // period, so only the unpriced note can appear. The note is joined to a comparison with " · ".
    // Dropping from 2 to nothing is −100%.
    const std::vector<Case> cases{
        {TimeRange::week, row(12.5, 100), row(10, 100), "比前 7 天同一时段 ↑ 25%"},
        {TimeRange::week, row(6.24, 100), row(10, 100), "比前 7 天同一时段 ↓ 38%"},
        {TimeRange::today, row(10.05, 100), row(10, 100), "与昨天同一时段持平"},
        {TimeRange::month, row(0, 2000), row(3, 1000), "比前 30 天同一时段 ↑ 100%"},  // tokens on both sides
        {TimeRange::week, row(1, 10), row(0, 0), "前 7 天同一时段没有用量"},
        {TimeRange::week, row(0, 0), row(0, 0), ""},
        {TimeRange::all, row(5, 10), std::nullopt, ""},
        {TimeRange::all, row(0, 500, 500), std::nullopt, "含未定价模型"},
        {TimeRange::quarter, row(20, 10, 300), row(10, 10), "比前 90 天同一时段 ↑ 100% · 含未定价模型"},
        {TimeRange::week, row(0, 0, 0), row(2, 10), "比前 7 天同一时段 ↓ 100%"},
    };
    // The expected text is streamed so that a failing case names itself.
    for (const auto& c : cases) EXPECT_EQ(OverviewRules::comparison(c.totals, c.previous, c.range), c.expected) << c.expected.toStdString();
}

TEST(OverviewRules, RangeTitle) {
    const std::vector<std::pair<TimeRange, QString>> cases{{TimeRange::today, "今天"},
                                                           {TimeRange::week, "近 7 天"},
                                                           {TimeRange::month, "近 30 天"},
                                                           {TimeRange::quarter, "近 90 天"},
                                                           {TimeRange::all, "全部"}};
    for (const auto& [range, title] : cases) EXPECT_EQ(OverviewRules::rangeTitle(range), title);
}

TEST(OverviewRules, AmountText) {
    // A row with only unpriced tokens has no amount, and priced cost beside unpriced tokens gets a
    // trailing "+". An empty row shows zero dollars.
    EXPECT_EQ(PageRules::amountText(row(0, 500, 500)), "—");
    EXPECT_EQ(PageRules::amountText(row(12.5, 500, 300)), "$12.50+");
    EXPECT_EQ(PageRules::amountText(UsageRow()), "$0.00");
}

TEST(OverviewRules, MetricsOfAnEmptyAndAFullPeriod) {
    using M = OverviewRules::Metric;
    // An empty period shows "—" for the cache hit rate, since it has no context to divide by.
    EXPECT_EQ(OverviewRules::metricsTexts(UsageRow(), 0),
              (std::vector<M>{{"Token", "0"}, {"输出", "0"}, {"缓存命中", "—"}, {"调用", "0"}, {"会话", "0"}}));
    UsageRow full;
    full.tokens = {1000, 25000, 3000, 0, 0, 0};  // context 4000, of it 3000 read from the cache
    full.calls = 12345;
    // 29,000 tokens in all and 25,000 of output show as 万. The hit rate is 3000 / 4000 = 75%.
    // Calls get thousands separators, while the session count is printed as a plain number.
    EXPECT_EQ(OverviewRules::metricsTexts(full, 1234),
              (std::vector<M>{{"Token", "2.90 万"}, {"输出", "2.50 万"}, {"缓存命中", "75%"}, {"调用", "12,345"}, {"会话", "1234"}}));
}

TEST(OverviewRules, ShareText) {
    struct Case {
        UsageRow row;
        double totalCost;
        double totalTokens;
        std::optional<QString> expected;
    };
    // 0.4 of 100 is 0.4%, which shows as "<1%". Zero totals give no share at all. A row without
    // cost is measured by tokens: 250 of 1000 is 25%. With zero total cost, 5 of 1000 tokens is
    // 0.5%, again "<1%".
    const std::vector<Case> cases{
        {row(0.4, 10), 100, 1000, "<1%"},
        {row(42, 10), 100, 1000, "42%"},
        {row(0, 0), 0, 0, std::nullopt},
        {row(0, 250), 100, 1000, "25%"},  // no cost of its own: measured by tokens beside rows measured by cost
        {row(0, 5), 0, 1000, "<1%"},
    };
    for (const auto& c : cases) EXPECT_EQ(OverviewRules::shareText(c.row, c.totalCost, c.totalTokens), c.expected);
}

TEST(OverviewRules, LedgerShowsSixRowsAndCountsTheRest) {
    std::vector<UsageRow> rows;
    for (int i = 0; i < 6; ++i) rows.push_back(row(10, 100, 0, "m" + std::to_string(i)));
    // Six rows fit exactly, so no footer is needed.
    OverviewRules::Ledger six = OverviewRules::ledgerModel(rows, OverviewRules::modelName);
    EXPECT_EQ(six.lines.size(), 6u);
    EXPECT_FALSE(six.footer);
    rows.push_back(row(40, 100, 0, "seventh"));
    // The seventh row makes a footer counting all 7. The lines stay the first six in input order:
    // the 40-dollar row is not moved up, and m5 is last.
    OverviewRules::Ledger seven = OverviewRules::ledgerModel(rows, OverviewRules::modelName);
    ASSERT_EQ(seven.lines.size(), 6u);
    EXPECT_EQ(seven.footer, QString("全部 7 个"));
    EXPECT_EQ(seven.lines.back().name, "m5");
    // The first line's share is 10 of 6 × 10 + 40 = 100 dollars.
    EXPECT_EQ(seven.lines.front().share, QString("10%"));  // shares count the unlisted row too
    EXPECT_TRUE(OverviewRules::ledgerModel({}, OverviewRules::modelName).lines.empty());
}

TEST(OverviewRules, LedgerNamesAndTooltips) {
    // An empty key, a key that is not a path, and a path with a trailing slash.
    const std::vector<UsageRow> projects{row(1, 1, 0, ""), row(1, 1, 0, "gemini:abc"), row(1, 1, 0, "/home/me/src/tolvane/")};
    const OverviewRules::Ledger ledger = OverviewRules::ledgerModel(projects, OverviewRules::projectName);
    ASSERT_EQ(ledger.lines.size(), 3u);
    // The empty key gets the unknown-project label, the non-path key is kept whole, and the path
    // is named by its last component. The line's key still holds the full path.
    EXPECT_EQ(ledger.lines[0].name, "（未知项目）");
    EXPECT_EQ(ledger.lines[1].name, "gemini:abc");
    EXPECT_EQ(ledger.lines[2].name, "tolvane");
    EXPECT_EQ(ledger.lines[2].key, "/home/me/src/tolvane/");
    // Model names are shown as they are, and an empty one gets the unknown label.
    EXPECT_EQ(OverviewRules::modelName(""), "（未知）");
    EXPECT_EQ(OverviewRules::modelName("gpt-5-codex"), "gpt-5-codex");
}

}  // namespace
}  // namespace tolvane
