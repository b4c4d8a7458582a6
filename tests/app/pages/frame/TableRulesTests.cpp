// The pure rules of the usage and sessions tables, by tables: sorting, column widths, money, names,
// hit rates, session titles and the search.
#include <gtest/gtest.h>

#include "TolvaneApp/pages/tables/BreakdownRules.hpp"
#include "TolvaneApp/pages/tables/SessionRules.hpp"
#include "TolvaneApp/pages/frame/TableRules.hpp"

namespace tolvane {
namespace {

using TableRules::SortKey;

UsageRow usage(std::string key, double cost, int64_t calls, Tokens tokens = {}, int64_t unpriced = 0) {
    UsageRow row({std::move(key)});
    row.cost = cost;
    row.calls = calls;
    row.tokens = tokens;
    row.unpricedTokens = unpriced;
    return row;
}

SessionRow session(int64_t id, std::string title, std::string project, std::optional<std::string> source = {},
                   std::string sid = "sid", std::vector<std::string> models = {}) {
    SessionRow row;
    row.id = id;
    row.title = std::move(title);
    row.project = std::move(project);
    row.source = std::move(source);
    row.sid = std::move(sid);
    row.models = std::move(models);
    return row;
}

template <class Row, class F>
auto pick(const std::vector<Row>& rows, const std::vector<uint32_t>& order, F field) {
    std::vector<decltype(field(rows[0]))> out;
    for (uint32_t i : order) out.push_back(field(rows[i]));
    return out;
}

TEST(TableRules, HeaderClicks) {
    struct Case {
        SortKey current;
        int clicked;
        bool sortable;
        SortKey expected;
    };
    const std::vector<Case> cases{
        {{1, false}, 3, true, {3, true}},   // a new column starts ascending
        {{3, true}, 3, true, {3, false}},   // the sorted column flips
        {{3, false}, 3, true, {3, true}},
        {{1, false}, 7, false, {1, false}},  // a column without a sort key changes nothing
    };
    for (const auto& c : cases) EXPECT_EQ(TableRules::nextSort(c.current, c.clicked, c.sortable), c.expected);
}

TEST(TableRules, ColumnWidths) {
    using W = TableRules::WidthSpec;
    struct Case {
        std::vector<W> columns;
        int available;
        std::vector<int> expected;
    };
    const std::vector<Case> cases{
        // Room beyond the ideals: the flexible columns grow in proportion to them, fixed ones stay.
        {{{180, 250}, {80, 150}, {68, {}}}, 668, {375, 225, 68}},
        // Between the minimums and the ideals: each gives up the same share of its slack.
        {{{180, 250}, {80, 150}, {68, {}}}, 68 + 260 + 70, {215, 115, 68}},
        // Below the minimums: the minimums (the table scrolls sideways).
        {{{180, 250}, {80, 150}, {68, {}}}, 200, {180, 80, 68}},
        // Only fixed columns.
        {{{74, {}}, {62, {}}}, 500, {74, 62}},
    };
    for (const auto& c : cases) EXPECT_EQ(TableRules::columnWidths(c.columns, c.available), c.expected) << c.available;
}

TEST(TableRules, CostText) {
    struct Case {
        double cost;
        int64_t unpriced;
        std::string expected;
    };
    const std::vector<Case> cases{
        {1.2, 500, "$1.20+"}, {1.2, 0, "$1.20"}, {0, 0, "$0.00"}, {0, 1, "—"}, {0.004, 3, "$0.00+"},
    };
    for (const auto& c : cases) EXPECT_EQ(TableRules::costText(c.cost, c.unpriced), c.expected);
}

TEST(TableRules, StableOrderKeepsTiesAndComparesTextByCodePoint) {
    const std::vector<int> keys{2, 1, 2, 1};
    EXPECT_EQ(TableRules::stableOrder(4, true, [&](size_t i) { return keys[i]; }), (std::vector<uint32_t>{1, 3, 0, 2}));
    EXPECT_EQ(TableRules::stableOrder(4, false, [&](size_t i) { return keys[i]; }), (std::vector<uint32_t>{0, 2, 1, 3}));
    // U+FF5E sorts before U+1F600 by code point; UTF-16 units would put the emoji first.
    const std::vector<std::string> texts{"😀", "～", "Z", "a", "é"};
    EXPECT_EQ(TableRules::stableOrder(texts.size(), true, [&](size_t i) { return std::string_view(texts[i]); }),
              (std::vector<uint32_t>{2, 3, 4, 1, 0}));
}

TEST(BreakdownRules, NamesAndSubtitles) {
    const PriceCatalog prices;
    const ModelPrice* known = prices.price(prices.models().begin()->first);
    ASSERT_NE(known, nullptr);
    struct Case {
        BreakdownKind kind;
        std::string key;
        std::string name;
        std::optional<std::string> subtitle;
    };
    const std::vector<Case> cases{
        {BreakdownKind::project, "/home/me/work/shop", "shop", "/home/me/work/shop"},
        {BreakdownKind::project, "gemini:abc123", "gemini:abc123", "gemini:abc123"},
        {BreakdownKind::project, "", "（未知项目）", std::nullopt},
        {BreakdownKind::model, prices.models().begin()->first, prices.models().begin()->first, known->name},
        {BreakdownKind::model, "homebrew-model-9", "homebrew-model-9", "价格表里没有，不计成本"},
        {BreakdownKind::model, "", "（未知）", "价格表里没有，不计成本"},
    };
    for (const auto& c : cases) {
        const UsageRow row = usage(c.key, 0, 0);
        EXPECT_EQ(BreakdownRules::name(c.kind, row), c.name) << c.key;
        EXPECT_EQ(BreakdownRules::subtitle(c.kind, row, prices), c.subtitle) << c.key;
    }
}

TEST(BreakdownRules, HitRate) {
    struct Case {
        Tokens tokens;
        std::string expected;
    };
    const std::vector<Case> cases{
        {{0, 500, 0, 0}, "—"},          // output alone is no context
        {{100, 0, 900, 0}, "90%"},
        {{50, 0, 900, 50}, "90%"},       // cache writes count as context
        {{1, 0, 2, 0}, "67%"},           // rounded to a whole per cent
        {{0, 0, 1000, 0}, "100%"},
    };
    for (const auto& c : cases) EXPECT_EQ(BreakdownRules::hitRate(c.tokens), c.expected);
}

TEST(BreakdownRules, RowsSortStablyAndByFullPath) {
    const std::vector<UsageRow> rows{
        usage("/b/a", 5, 3), usage("/a/z", 5, 1), usage("/c/m", 2, 3), usage("", 9, 2),
    };
    auto keys = [&](SortKey sort) { return pick(rows, BreakdownRules::rows(rows, sort), [](const UsageRow& r) { return r.key(); }); };
    using V = std::vector<std::string>;
    EXPECT_EQ(keys(BreakdownRules::initialSort), (V{"", "/b/a", "/a/z", "/c/m"}));  // equal costs keep their order
    EXPECT_EQ(keys({BreakdownRules::nameColumn, true}), (V{"", "/a/z", "/b/a", "/c/m"}));
    EXPECT_EQ(keys({BreakdownRules::callsColumn, false}), (V{"/b/a", "/c/m", "", "/a/z"}));
    EXPECT_EQ(keys({BreakdownRules::hitRateColumn, true}), (V{"/b/a", "/a/z", "/c/m", ""}));  // no key: as given
}

TEST(SessionRules, Titles) {
    struct Case {
        SessionRow row;
        std::string expected;
    };
    const std::vector<Case> cases{
        {session(1, "修复登录", "/p", "subagent:helper", "abcdefghij"), "修复登录"},
        {session(2, "", "/p", "subagent:code-reviewer"), "子代理 · code-reviewer"},
        {session(3, "", "/p", "subagent"), "子代理 · "},
        {session(4, "", "/p", std::nullopt, "0123456789abcdef"), "未命名 · 01234567"},
        {session(5, "", "/p", std::nullopt, "a1b2c"), "未命名 · a1b2c"},
        {session(6, "", "/p", "cli", "👩‍💻é🇨🇳abcdefgh"), "未命名 · 👩‍💻é🇨🇳abcde"},  // graphemes, not bytes
    };
    for (const auto& c : cases) EXPECT_EQ(SessionRules::title(c.row), c.expected) << c.row.id;
}

TEST(SessionRules, RowsFollowTheSwitchTheSearchAndTheSort) {
    std::vector<SessionRow> rows{
        session(1, "Fix Login", "/work/Shop", std::nullopt, "aaaa-1111", {"claude-opus"}),
        session(2, "", "/work/blog", "subagent:review", "bbbb-2222", {"gpt-6"}),
        session(3, "Écrire la doc", "/work/docs", std::nullopt, "cccc-3333", {"gemini-pro"}),
        session(4, "", "/work/shop-api", std::nullopt, "dddd-4444", {"gpt-6"}),
        session(5, "helper", "/work/blog", "subagent", "eeee-5555", {}),
    };
    for (size_t i = 0; i < rows.size(); ++i) rows[i].lastTS = 1000.0 - static_cast<double>(i);
    rows[4].calls = 1234;
    auto ids = [&](std::string_view search, bool subagents, SortKey sort = SessionRules::initialSort) {
        return pick(rows, SessionRules::rows(rows, search, subagents, sort), [](const SessionRow& r) { return r.id; });
    };
    using V = std::vector<int64_t>;
    struct Case {
        std::string search;
        bool subagents;
        V expected;
    };
    const std::vector<Case> cases{
        {"", false, {1, 3, 4}},
        {"", true, {1, 2, 3, 4, 5}},
        {" \tSHOP  ", false, {1, 4}},       // trimmed, case-insensitive, on the project
        {"écrire", false, {3}},             // non-ASCII lower-casing
        {"GPT-6", true, {2, 4}},            // any model
        {"3333", false, {3}},               // part of a session id
        {"review", false, {}},              // a hidden sub-agent stays hidden
        {"login/work", false, {}},          // never across two texts
    };
    for (const auto& c : cases) EXPECT_EQ(ids(c.search, c.subagents), c.expected) << c.search;
    // The count of sub-agent sessions does not depend on the switch or the search.
    EXPECT_EQ(SessionRules::subagentCount(rows), 2);
    // Untitled sessions sort first by title, whatever text they show.
    EXPECT_EQ(ids("", true, {SessionRules::titleColumn, true}), (V{2, 4, 1, 5, 3}));
    EXPECT_EQ(ids("", true, {SessionRules::callsColumn, false}), (V{5, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace tolvane
