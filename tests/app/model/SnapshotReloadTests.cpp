/*
 * Tests the pure steps of a snapshot reload: daily points, breakdown order, per-tool week
 * summaries, the by-tool map, and computeReload over a small seeded store. Row keys are a day key
 * plus a tool number, or a tool number alone, with 1, 2 and 3 standing for Claude Code, Codex and
 * Gemini CLI as the expected results show.
 */
#include <gtest/gtest.h>

#include "TolvaneApp/model/SnapshotReload.hpp"
#include "TolvaneCore/base/FastTime.hpp"
#include "tests/core/TestFiles.hpp"
#include "tests/core/UsageSeed.hpp"

namespace tolvane {
namespace {

UsageRow row(std::vector<std::string> keys, double cost, int64_t input = 0) {
    UsageRow r(std::move(keys));
    r.cost = cost;
    r.tokens.input = input;
    r.calls = 1;
    return r;
}

// Day keys are written as year, month and day digits; this one ends every period below.
constexpr int kToday = 20260115;

TEST(BuildDaily, CoversThePeriodForEachSelectedToolInToolOrder) {
    struct Case {
        const char* name;
        std::vector<UsageRow> rows;
        std::optional<int> days;
        std::optional<std::set<Agent>> selected;
        size_t points;
        int firstDay;
    };
    // In the scattered case the period runs from the earliest row, 20260105, through today: 11
    // days times three tools gives 33 points. With no rows, only today is covered.
    const std::vector<Case> cases = {
        {"today, two tools used", {row({"20260115", "2"}, 2, 20), row({"20260115", "1"}, 1, 10)}, 1, {}, 3, kToday},
        {"week, codex only", {row({"20260112", "2"}, 1, 10)}, 7, std::set<Agent>{Agent::codex}, 7, 20260109},
        {"all, scattered days",
         {row({"20260112", "1"}, 1), row({"20260105", "3"}, 1), row({"20260115", "2"}, 1)}, {}, {}, 33, 20260105},
        {"all, no rows", {}, {}, {}, 3, kToday},
        {"all, a key that is no day counts as today", {row({"x", "1"}, 1)}, {}, {}, 3, kToday},
        {"no tool selected", {row({"20260115", "1"}, 1)}, 7, std::set<Agent>{}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto points = buildDaily(c.rows, c.days, c.selected, kToday, TimeZone::utc());
        ASSERT_EQ(points.size(), c.points);
        if (points.empty()) continue;
        EXPECT_EQ(points.front().day, c.firstDay);
        EXPECT_EQ(points.back().day, kToday);
        const size_t tools = c.selected ? c.selected->size() : 3;
        // Within a day the tools ascend; after every tools-th point the next day follows, one day
        // later.
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            if ((i + 1) % tools != 0) EXPECT_LT(points[i].agent, points[i + 1].agent) << i;
            else EXPECT_EQ(points[i + 1].day, FastTime::shift(points[i].day, 1)) << i;
        }
    }
    const auto today = buildDaily(cases[0].rows, 1, {}, kToday, TimeZone::utc());
    // Tool 1's cost lands at index 0 and tool 2's tokens at index 1, even though tool 2's row came
    // first; the unused tool is zero-filled.
    EXPECT_EQ(today[0].cost, 1);
    EXPECT_EQ(today[1].tokens, 20);
    EXPECT_EQ(today[2].cost, 0);
    EXPECT_EQ(today[2].tokens, 0);
    EXPECT_EQ(today[1].id(), "20260115-2");
    EXPECT_EQ(today[0].date, FastTime::date(kToday, TimeZone::utc()));
}

TEST(SortBreakdown, CostThenTokensThenDatabaseOrder) {
    std::vector<UsageRow> rows = {row({"cheap"}, 1, 5), row({"few"}, 3, 10), row({"many"}, 3, 20),
                                  row({"tieA"}, 2, 7), row({"tieB"}, 2, 7)};
    // Sorting is by cost descending, then tokens descending, so many (3, 20) comes before few (3,
    // 10); tieA and tieB match on both and keep their input order.
    sortBreakdown(rows);
    std::vector<std::string> keys;
    for (const UsageRow& r : rows) keys.push_back(r.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"many", "few", "tieA", "tieB", "cheap"}));
}

TEST(BuildToolSummaries, SlotsTheLastSevenDaysAndSkipsBadKeys) {
    const std::vector<UsageRow> rows = {
        row({"20260109", "2"}, 4, 40),  // six days ago
        row({"20260115", "1"}, 1, 10), row({"20260114", "1"}, 2, 20),
        row({"x", "1"}, 9, 90),         // no day
        row({"20260115", "4"}, 9, 90),  // no tool
        row({"20260101", "3"}, 5, 50),  // outside the seven days: counted in the week, in no slot
    };
    // Today's figure comes from the by-tool map passed in, not from the dated rows, so Codex,
    // which is absent from that map, gets an empty row.
    const auto tools = buildToolSummaries(rows, byAgentMap({row({"1"}, 1, 10)}), kToday);
    ASSERT_EQ(tools.size(), 3u);
    const ToolSummary& codex = tools.at(Agent::codex);
    // Slot 0 is six days before kToday and slot 6 is kToday itself, so 20260109 lands first, and
    // Claude Code's 20260114 and 20260115 land in slots 5 and 6.
    EXPECT_EQ(codex.dailyCost, (std::array<double, 7>{4, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(codex.dailyTokens[0], 40);
    EXPECT_EQ(codex.today, UsageRow());
    const ToolSummary& claude = tools.at(Agent::claude);
    EXPECT_EQ(claude.dailyCost, (std::array<double, 7>{0, 0, 0, 0, 0, 2, 1}));
    EXPECT_EQ(claude.week.cost, 3);
    EXPECT_EQ(claude.week.calls, 2);
    EXPECT_TRUE(claude.week.keys.empty());
    EXPECT_EQ(claude.today.cost, 1);
    EXPECT_EQ(tools.at(Agent::gemini).dailyCost, (std::array<double, 7>{}));
    EXPECT_EQ(tools.at(Agent::gemini).week.cost, 5);
    EXPECT_TRUE(buildToolSummaries({}, {}, kToday).empty());
}

TEST(ByAgentMap, KeepsToolKeysOnlyAndTheLaterRow) {
    // Keys 0, 4 and a are not tools and are dropped; of the two rows keyed 1, the later one, with
    // cost 5, is kept.
    const auto map = byAgentMap({row({"1"}, 1), row({"0"}, 2), row({"4"}, 3), row({"a"}, 4), row({"1"}, 5), row({"3"}, 6)});
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(Agent::claude).cost, 5);
    EXPECT_EQ(map.at(Agent::gemini).cost, 6);
}

// The whole reload over a small store: a selection of one tool narrows the period's figures but not
// byAgentAll, today or the tool figures; the week's previous period is the week before.
TEST(ComputeReload, SelectionNarrowsThePeriodOnly) {
    UsageStore store(testing_files::freshDir() + "/usage.sqlite");
    const TimeZone utc = TimeZone::utc();
    // Three in the afternoon, so the calls an hour and a minute earlier both fall on kToday.
    const double now = FastTime::date(kToday, utc) + 15 * 3600.0;
    usage_seed::Seeder seed(store);
    Tokens t;
    t.input = 1000;
    seed.session(Agent::claude, usage_seed::patch("c1", "/p/a"), {{now - 3600, "claude-sonnet-4-5", t}});
    seed.session(Agent::codex, usage_seed::patch("x1", "/p/b"), {{now - 2 * 86400, "gpt-5", t}, {now - 60, "gpt-5", t}});
    seed.session(Agent::codex, usage_seed::patch("x0", "/p/b"), {{now - 9 * 86400, "gpt-5", t}});

    ReloadInputs in{rangeFilter(TimeRange::week, {Agent::codex}, now, utc), PriceCatalog(), 7};
    const ReloadResult r = computeReload(store, in, now, utc);
    // Only the Codex session x1 falls in both the week and the selection, and its two calls make
    // the totals; the x0 call nine days back lands in the previous week.
    EXPECT_EQ(r.snapshot.totals.calls, 2);
    EXPECT_EQ(r.snapshot.sessionCount, 1);
    EXPECT_EQ(r.snapshot.daily.size(), 7u);
    ASSERT_EQ(r.snapshot.sessions.size(), 1u);
    ASSERT_TRUE(r.snapshot.previous);
    EXPECT_EQ(r.snapshot.previous->calls, 1);
    // The Claude Code call counts here and in today's figures despite the selection, since one
    // call from each tool falls on kToday.
    EXPECT_EQ(r.snapshot.byAgentAll.size(), 2u);
    EXPECT_EQ(r.today.total.calls, 2);
    EXPECT_EQ(r.today.byAgent.size(), 2u);
    EXPECT_EQ(r.tools.size(), 2u);
    EXPECT_EQ(r.tools.at(Agent::codex).week.calls, 2);
    EXPECT_EQ(r.stats.events, 4);

    ReloadInputs all{rangeFilter(TimeRange::all, {Agent::claude, Agent::codex, Agent::gemini}, now, utc), PriceCatalog(), {}};
    const ReloadResult everything = computeReload(store, all, now, utc);
    EXPECT_FALSE(everything.snapshot.previous);
    EXPECT_EQ(everything.snapshot.totals.calls, 4);
    // The all range starts at the oldest call, nine days back, giving ten days of three tools
    // each.
    EXPECT_EQ(everything.snapshot.daily.size(), 10u * 3);
}

}  // namespace
}  // namespace tolvane
