/*
 * Tests ShareBuilder::build, which reads a UsageStore, prices it with a PriceCatalog and condenses
 * one period ending at a given now into a ShareData. The fixture fixes TZ to UTC so day keys and
 * hours of day do not depend on the machine. Each fresh() opens a new empty database with a Seeder
 * bound to it. Cases check period bounds, totals, best day, streak, agent and project shares, the
 * model list and the hourly histogram.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include "tests/core/TestFiles.hpp"
#include "TolvaneCore/prices/PriceCatalog.hpp"
#include "TolvaneCore/share/ShareBuilder.hpp"
#include "tests/core/UsageSeed.hpp"

using namespace tolvane;
using usage_seed::Call;
using usage_seed::patch;

namespace {

constexpr double kDay = 86400;
constexpr double kHour = 3600;
constexpr double kJan15 = 1768435200;  // 2026-01-15 00:00 UTC, a Thursday
// This is 15:00, so calls at 9:30 and 10:00 on the same day fall in today.
constexpr double kNow = kJan15 + 15 * kHour;

Tokens tokens(int64_t input, int64_t output = 0) { return Tokens{input, output, 0, 0, 0, 0}; }

class ShareBuilderTest : public testing::Test {
protected:
    // TZ must be set before tzset, or local-time conversions keep the machine's zone.
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        root = testing_files::freshDir();
        fresh();
    }
    // A new, empty database.
    void fresh() {
        // A numbered directory per call keeps earlier data out. The Seeder is rebuilt after the
        // store because it is made from the store it writes to.
        store = std::make_unique<UsageStore>(root + "/db" + std::to_string(++databases) + "/usage.sqlite");
        seed = std::make_unique<usage_seed::Seeder>(*store);
    }
    ShareData build(SharePeriod period, double now = kNow) { return ShareBuilder::build(*store, prices, period, now); }
    double cost(const char* model, const Tokens& t) const { return *prices.cost(model, t, 0); }

    std::string root;
    int databases = 0;
    std::unique_ptr<UsageStore> store;
    std::unique_ptr<usage_seed::Seeder> seed;
    PriceCatalog prices;
};

}  // namespace

// An empty database gives the constructor's record except spanDays, the days from the period start
// to today inclusive: Monday to Wednesday is 3, Monday to Sunday is 7, and the 1st to the 15th is
// 15. With no data the all period spans 1.
TEST_F(ShareBuilderTest, EmptyDatabaseGivesTheEmptyRecord) {
    struct Case {
        SharePeriod period;
        double now;
        int today;
        std::optional<int> from;
        int64_t span;
    };
    const double wednesday14 = kJan15 - kDay + 10 * kHour;
    const Case cases[] = {
        {SharePeriod::today, wednesday14, 20260114, 20260114, 1},
        {SharePeriod::week, wednesday14, 20260114, 20260112, 3},
        {SharePeriod::week, kJan15 - 3 * kDay, 20260112, 20260112, 1},  // Monday
        {SharePeriod::week, kJan15 + 3 * kDay, 20260118, 20260112, 7},  // Sunday
        {SharePeriod::month, kNow, 20260115, 20260101, 15},
        {SharePeriod::year, kNow, 20260115, 20260101, 15},
        {SharePeriod::all, kNow, 20260115, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        ShareData expected(c.period, c.today, c.from);
        expected.spanDays = c.span;
        EXPECT_EQ(build(c.period, c.now), expected) << rawValue(c.period) << ' ' << c.today;
    }
}

// The call 26 days back falls in the previous month, leaving 4 calls, 3 sessions and 2000 + 2000 +
// 2000 + 500 = 6500 tokens. Only today and the days 3 and 5 back are active, and yesterday has no
// call, so the streak is 1. The mystery model has no price, so cost leaves it out and fullyPriced
// is false.
TEST_F(ShareBuilderTest, SummaryOfOnePeriod) {
    seed->session(Agent::claude, patch("s1", "/home/u/tolvane"),
                  {{kJan15 + 9.5 * kHour, "claude-sonnet-4-5", tokens(1000, 1000)},
                   {kJan15 - 3 * kDay + 14 * kHour, "claude-sonnet-4-5", tokens(1000, 1000)}});
    seed->session(Agent::codex, patch("s2", "/work/api"), {{kJan15 + 10 * kHour, "gpt-4o", tokens(2000)}});
    seed->session(Agent::gemini, patch("s3", std::nullopt),
                  {{kJan15 - 5 * kDay + 23.5 * kHour, "mystery-a", tokens(500)}});
    seed->session(Agent::claude, patch("s4", "/home/u/tolvane"),
                  {{kJan15 - 26 * kDay + 9 * kHour, "claude-sonnet-4-5", tokens(100)}});  // 2025-12-20

    const double sonnet = cost("claude-sonnet-4-5", tokens(1000, 1000));
    const double sonnetTwice = cost("claude-sonnet-4-5", tokens(2000, 2000));  // one group of two calls
    const double gpt = cost("gpt-4o", tokens(2000));
    // This guarantees the sonnet item sorts before the gpt one by cost.
    ASSERT_GT(sonnet, gpt);

    const ShareData m = build(SharePeriod::month);
    EXPECT_EQ(m.fromDay, 20260101);
    EXPECT_EQ(m.calls, 4);
    EXPECT_EQ(m.sessions, 3);
    EXPECT_EQ(m.tokens, 6500);
    EXPECT_DOUBLE_EQ(m.cost, sonnetTwice + gpt);
    EXPECT_FALSE(m.fullyPriced);
    EXPECT_EQ(m.activeDays, 3);
    EXPECT_EQ(m.firstDay, 20260110);
    EXPECT_EQ(m.spanDays, 15);
    ASSERT_TRUE(m.bestDay);
    EXPECT_EQ(m.bestDay->day, 20260115);
    EXPECT_DOUBLE_EQ(m.bestDay->cost, sonnet + gpt);
    EXPECT_EQ(m.bestDay->tokens, 4000);
    EXPECT_EQ(m.streak, 1);
    // Shares by cost: gemini has none and is left out.
    ASSERT_EQ(m.agentShares.size(), 2u);
    EXPECT_EQ(m.agentShares[0].agent, Agent::claude);
    EXPECT_DOUBLE_EQ(m.agentShares[0].fraction, sonnetTwice / (sonnetTwice + gpt));
    EXPECT_EQ(m.agentShares[1].agent, Agent::codex);
    ASSERT_EQ(m.items.size(), 3u);
    EXPECT_EQ(m.items[0], (ShareData::Item{"claude-sonnet-4-5", 2, sonnetTwice, 4000, true}));
    EXPECT_EQ(m.items[2], (ShareData::Item{"mystery-a", 1, 0, 500, false}));
    // The hours hold tokens by the hour of each call, here 9, 10, 14 and 23. Only the 23:30 call
    // counts as late, giving 500 / 6500.
    EXPECT_EQ(m.hours[9], 2000);
    EXPECT_EQ(m.hours[14], 2000);
    EXPECT_EQ(m.hours[23], 500);
    EXPECT_EQ(m.peakHour, 9);  // 9, 10 and 14 tie
    EXPECT_DOUBLE_EQ(m.lateShare, 500.0 / 6500);
    // The gemini session has no project and is not counted. The top project is named by its last
    // path part and its share is by cost.
    EXPECT_EQ(m.projectCount, 2);
    ASSERT_TRUE(m.topProject);
    EXPECT_EQ(m.topProject->name, "tolvane");
    EXPECT_DOUBLE_EQ(m.topProject->share, sonnetTwice / (sonnetTwice + gpt));
    EXPECT_FALSE(m.firstTS || m.lastTS);

    const ShareData t = build(SharePeriod::today);
    EXPECT_EQ(t.calls, 2);
    EXPECT_EQ(t.firstTS, kJan15 + 9.5 * kHour);
    EXPECT_EQ(t.lastTS, kJan15 + 10 * kHour);

    const ShareData all = build(SharePeriod::all);
    EXPECT_EQ(all.fromDay, std::nullopt);
    EXPECT_EQ(all.firstDay, 20251220);
    // All time starts at the first active day, 26 days back, so the span is 26 + 1 = 27 days.
    EXPECT_EQ(all.spanDays, 27);
    EXPECT_EQ(all.calls, 5);
    EXPECT_FALSE(all.firstTS);
}

// The streak counts consecutive active days back from today, or from yesterday when today has
// none, and stops at 400. With days 0, 1, 3 and 4 the missing day 2 ends it at 2.
TEST_F(ShareBuilderTest, StreakEndsTodayOrYesterday) {
    struct Case {
        const char* name;
        std::vector<int> daysBack;
        int64_t streak;
    };
    std::vector<int> longRun;
    for (int i = 0; i < 500; ++i) longRun.push_back(i);
    const Case cases[] = {
        {"capped at 400", longRun, 400},
        {"counted from yesterday", {1, 2, 3}, 3},
        {"a gap ends it", {0, 1, 3, 4}, 2},
        {"neither today nor yesterday", {2, 3}, 0},
    };
    for (const auto& c : cases) {
        fresh();
        std::vector<Call> calls;
        for (int back : c.daysBack) calls.push_back({kJan15 - back * kDay + 12 * kHour, "gpt-4o", tokens(10)});
        seed->calls(Agent::codex, "s", calls);
        // The streak does not depend on the period.
        EXPECT_EQ(build(SharePeriod::today).streak, c.streak) << c.name;
        EXPECT_EQ(build(SharePeriod::week).streak, c.streak) << c.name;
        EXPECT_EQ(build(SharePeriod::all).streak, c.streak) << c.name;
    }
}

// Four models are kept by cost, with zero-cost ties ordered by tokens. The rest fold into one
// unpriced item whose label carries the count of folded models, here mystery-tiny's 2 calls and 10
// tokens. With exactly four models nothing folds.
TEST_F(ShareBuilderTest, TopModelsAndTheRest) {
    seed->calls(Agent::claude, "s",
                {{kNow - 60, "claude-sonnet-4-5", tokens(1000)},
                 {kNow - 60, "gpt-4o", tokens(1000)},
                 {kNow - 60, "mystery-small", tokens(10)},
                 {kNow - 60, "mystery-large", tokens(30)},
                 {kNow - 60, "mystery-tiny", tokens(5)},
                 {kNow - 60, "mystery-tiny", tokens(5)}});
    const ShareData d = build(SharePeriod::today);
    ASSERT_EQ(d.items.size(), 5u);
    EXPECT_EQ(d.items[0].name, "claude-sonnet-4-5");
    EXPECT_EQ(d.items[1].name, "gpt-4o");
    EXPECT_EQ(d.items[2].name, "mystery-large");  // equal (zero) cost: more tokens first
    EXPECT_EQ(d.items[3].name, "mystery-small");
    EXPECT_EQ(d.items[4], (ShareData::Item{"其他 1 个模型", 2, 0, 10, false}));

    fresh();
    seed->calls(Agent::claude, "s",
                {{kNow - 60, "claude-sonnet-4-5", tokens(1)},
                 {kNow - 60, "gpt-4o", tokens(1)},
                 {kNow - 60, "gemini-2.5-pro", tokens(1)},
                 {kNow - 60, "mystery", tokens(1)}});
    EXPECT_EQ(build(SharePeriod::today).items.size(), 4u);
}

// Nothing is priced, so shares fall back to tokens: 300 / (300 + 100) = 0.75. A zero share is
// dropped, and a project path ending in a slash keeps its whole text.
TEST_F(ShareBuilderTest, ByTokensWhenNothingHasACost) {
    seed->session(Agent::claude, patch("a", "/home/u/app/"), {{kJan15 - 2 * kDay + 12 * kHour, "mystery", tokens(300)}});
    seed->session(Agent::codex, patch("b", "/home/u/lib"), {{kJan15 - kDay + 12 * kHour, "mystery", tokens(100)}});
    seed->session(Agent::gemini, patch("c", ""), {{kJan15 - kDay + 13 * kHour, "mystery", tokens(0)}});
    const ShareData d = build(SharePeriod::week);
    ASSERT_EQ(d.agentShares.size(), 2u);  // gemini's share of 0 is left out
    EXPECT_EQ(d.agentShares[0], (ShareData::AgentShare{Agent::claude, 0.75}));
    EXPECT_EQ(d.agentShares[1], (ShareData::AgentShare{Agent::codex, 0.25}));
    EXPECT_EQ(d.projectCount, 2);  // the empty project does not count
    ASSERT_TRUE(d.topProject);
    EXPECT_EQ(d.topProject->name, "/home/u/app/");  // nothing after the last slash: the whole path
    EXPECT_DOUBLE_EQ(d.topProject->share, 0.75);
    // Equal cost: the day with more tokens is the best.
    ASSERT_TRUE(d.bestDay);
    EXPECT_EQ(d.bestDay->day, 20260113);
    EXPECT_EQ(d.activeDays, 2);  // the zero-token event makes no active day of its own
}

// Both days have equal cost and tokens. The best day must be the first row of the store's per-day
// aggregate, compared as the row key text.
TEST_F(ShareBuilderTest, BestDayTieKeepsTheEarlierRow) {
    seed->calls(Agent::codex, "s",
                {{kJan15 - 2 * kDay, "mystery", tokens(50)}, {kJan15 - kDay, "mystery", tokens(50)}});
    const ShareData d = build(SharePeriod::month);
    const auto rows = store->aggregate({Dimension::day}, UsageFilter{20260101, 20260115}, prices);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_TRUE(d.bestDay);
    EXPECT_EQ(std::to_string(d.bestDay->day), rows.front().key());
}

// now is the day's last second, so every call falls in today. The 23:30, 3:00 and 4:59 calls count
// as late and 5:00 does not. A tie takes the earlier hour, and with no tokens there is no peak and
// the late share is 0 instead of 0 / 0.
TEST_F(ShareBuilderTest, HoursPeakAndLateShare) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, int64_t>> at;  // hour of day, tokens
        std::optional<int> peak;
        double late;
    };
    const Case cases[] = {
        {"tie between 9 and 14", {{9, 100}, {14, 100}, {3, 50}}, 9, 50.0 / 250},
        {"only at 23:30", {{23.5, 10}}, 23, 1.0},
        {"only at 05:00", {{5, 10}}, 5, 0.0},
        {"only at 04:59", {{4 + 59.0 / 60, 10}}, 4, 1.0},
        {"no tokens", {{12, 0}}, std::nullopt, 0.0},
    };
    for (const auto& c : cases) {
        fresh();
        std::vector<Call> calls;
        for (auto [hour, n] : c.at) calls.push_back({kJan15 + hour * kHour, "gpt-4o", tokens(n)});
        seed->calls(Agent::codex, "s", calls);
        const ShareData d = build(SharePeriod::today, kJan15 + 86399);
        EXPECT_EQ(d.peakHour, c.peak) << c.name;
        EXPECT_DOUBLE_EQ(d.lateShare, c.late) << c.name;
    }
}
