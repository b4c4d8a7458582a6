/*
 * Checks UsageStore's read queries against a small seeded ledger: totals, grouped rows, sessions,
 * time series, bucket totals, activity, quotas and stats. The fixture sets the process zone to
 * UTC, builds a fresh store file and seeds it through usage_seed::Seeder, so day and hour keys
 * follow the UTC times in the fixture's comment. Many tests cross-check one query against another
 * over the same filter. Some write through a second SQLiteDB connection to the same file to reach
 * states the seeding never produces, and they delete the rollup meta key so that the store answers
 * from the events.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <set>

#include "tests/core/TestFiles.hpp"
#include "TolvaneCore/prices/PriceCatalog.hpp"
#include "TolvaneCore/base/SQLite.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"
#include "tests/core/UsageSeed.hpp"

using namespace tolvane;
using usage_seed::Call;
using usage_seed::patch;

namespace {

constexpr double kJan15 = 1768435200;  // 2026-01-15 00:00 UTC
constexpr double kJan14 = kJan15 - 86400;
constexpr double kJan13 = kJan14 - 86400;
constexpr double kHour = 3600;

// The six fields follow the Tokens order; only input and output are non-zero in kMystery, so its
// total is 150, the unpriced count checked below.
const Tokens kSonnet{1000, 500, 2000, 300, 100, 50};
const Tokens kMystery{100, 50, 0, 0, 0, 0};
const Tokens kCodex{4000, 1000, 3000, 0, 0, 200};
const Tokens kGeminiAt{200000, 10, 0, 0, 0, 0};     // context exactly at a tier threshold
const Tokens kGeminiAbove{200001, 10, 0, 0, 0, 0};  // one token above it

// Uses id() rather than key() so that rows grouped by several dimensions compare by all of their
// keys.
std::set<std::string> keysOf(const std::vector<UsageRow>& rows) {
    std::set<std::string> keys;
    for (const auto& r : rows) keys.insert(r.id());
    return keys;
}

int64_t callsOf(const std::vector<UsageRow>& rows) {
    int64_t n = 0;
    for (const auto& r : rows) n += r.calls;
    return n;
}

UsageFilter agentsOnly(std::set<Agent> agents) {
    UsageFilter f;
    f.agents = std::move(agents);
    return f;
}

// A store with three sessions of the three tools over three days (UTC):
//   claude c1, project /home/u/tolvane: Jan 15 09:10 a priced model, Jan 15 10:30 a model without price;
//   codex x1, project /home/u/other, a sub-agent: Jan 14 16:30;
//   gemini g1, no project: Jan 13 05:00 and 06:00, contexts at and just above the 200000 tier.
class UsageQueries : public testing::Test {
protected:
    void SetUp() override {
        // Days and hours are keyed by the process zone, so fixing it here keeps the expected keys
        // the same on every machine.
        setenv("TZ", "UTC", 1);
        tzset();
        folder = testing_files::freshDir();
        store = std::make_unique<UsageStore>(folder + "/usage.sqlite");
        usage_seed::Seeder seed(*store);
        seed.session(Agent::claude, patch("c1", "/home/u/tolvane", "Fix the parser", "me@example.com"),
                     {{kJan15 + 9 * kHour + 600, "claude-sonnet-4-5", kSonnet},
                      {kJan15 + 10.5 * kHour, "mystery-model-x", kMystery}});
        seed.session(Agent::codex, patch("x1", "/home/u/other", std::nullopt, std::nullopt, "subagent_review"),
                     {{kJan14 + 16.5 * kHour, "gpt-4o", kCodex}});
        seed.calls(Agent::gemini, "g1",
                   {{kJan13 + 5 * kHour, "gemini-2.5-pro", kGeminiAt}, {kJan13 + 6 * kHour, "gemini-2.5-pro", kGeminiAbove}});
    }

    // Writes a row the tools never write (an unknown agent value) through a second connection.
    void insertRawEvent(int agent, double ts) {
        SQLiteDB raw(folder + "/usage.sqlite");
        // Fixed key 99, file 1 and session 1 give the row the same shape as a seeded event; only
        // the agent and time vary.
        raw.exec("INSERT INTO events(agent,key,file_id,session_id,ts,day,model,input,output,cache_read,cache_write,"
                 "cache_write_1h,reasoning) VALUES(" + std::to_string(agent) + ",99,1,1," + std::to_string(ts) +
                 ",20260115,'gpt-4o',7,0,0,0,0,0)");
        // Written behind the store's back: its summary tables no longer hold every event.
        raw.exec("DELETE FROM meta WHERE k='rollup_tiers'");
    }

    // Dereferences the optional price, so call it only with models the catalogue prices;
    // mystery-model-x has no price.
    double cost(const char* model, const Tokens& t, int64_t context) const { return *prices.cost(model, t, context); }

    std::string folder;
    std::unique_ptr<UsageStore> store;
    PriceCatalog prices;
};

}  // namespace

// A fresh store with no events: every query must give an empty list or a zero value, not fail.
TEST(UsageQueriesEmpty, EverythingIsEmptyOrZero) {
    const std::string folder = testing_files::freshDir();
    UsageStore store(folder + "/usage.sqlite");
    const PriceCatalog prices;
    for (Dimension d : DimensionInfo::allCases) EXPECT_TRUE(store.aggregate({d}, {}, prices).empty()) << rawValue(d);
    const UsageRow totals = store.totals({}, prices);
    EXPECT_EQ(totals, UsageRow(std::vector<std::string>{}));
    EXPECT_EQ(store.distinctSessions({}), 0);
    EXPECT_TRUE(store.sessions({}, prices).empty());
    EXPECT_TRUE(store.series(3600, 0, 4e9, 0, prices).empty());
    EXPECT_TRUE(store.bucketTotals(3600, 0, 4e9, 0).empty());
    EXPECT_TRUE(store.activity(0).empty());
    EXPECT_TRUE(store.quotas().empty());
    EXPECT_EQ(store.stats(), StoreStats());
}

TEST_F(UsageQueries, FiltersSelectEventsAndSessions) {
    struct Case {
        const char* name;
        UsageFilter filter;
        int64_t calls;
        int64_t sessions;
    };
    UsageFilter both = agentsOnly({Agent::gemini, Agent::claude});
    UsageFilter project;
    project.project = "/home/u/tolvane";
    UsageFilter hostile;
    hostile.project = "x' OR '1'='1";
    UsageFilter from14;
    from14.fromDay = 20260114;
    UsageFilter to14;
    to14.toDay = 20260114;
    UsageFilter window;  // the end is exclusive: the 10:30 call is out
    window.fromTS = kJan15 + 9 * kHour + 600;
    window.toTS = kJan15 + 10.5 * kHour;
    UsageFilter narrow;  // a sliver of the ledger, read through the time index
    narrow.fromTS = kJan15 + 10.5 * kHour;
    narrow.toTS = kJan15 + 10.5 * kHour + 60;
    UsageFilter combined = agentsOnly({Agent::claude, Agent::codex});
    combined.fromDay = 20260114;
    combined.project = "/home/u/other";
    // An empty agent set matches no agent, unlike an absent set. From Jan 14 keeps codex and both
    // claude calls, 3 calls in 2 sessions; to Jan 14 keeps codex and both gemini calls.
    const Case cases[] = {
        {"no condition", {}, 5, 3},
        {"empty agent set", agentsOnly({}), 0, 0},
        {"two agents", both, 4, 2},
        {"project only", project, 2, 1},
        {"project text is bound, not spliced", hostile, 0, 0},
        {"from day", from14, 3, 2},
        {"to day", to14, 3, 2},
        {"time window", window, 1, 1},
        {"narrow time window", narrow, 1, 1},
        {"all kinds at once", combined, 1, 1},
    };
    // Each filter is read five ways, and totals, per-day rows, per-model-and-account rows and
    // sessions must all count the same calls.
    for (const auto& c : cases) {
        EXPECT_EQ(store->totals(c.filter, prices).calls, c.calls) << c.name;
        EXPECT_EQ(store->distinctSessions(c.filter), c.sessions) << c.name;
        EXPECT_EQ(callsOf(store->aggregate({Dimension::day}, c.filter, prices)), c.calls) << c.name;
        EXPECT_EQ(callsOf(store->aggregate({Dimension::model, Dimension::account}, c.filter, prices)), c.calls)
            << c.name;
        int64_t sessionCalls = 0;
        for (const auto& s : store->sessions(c.filter, prices)) sessionCalls += s.calls;
        EXPECT_EQ(sessionCalls, c.calls) << c.name;
    }
}

TEST_F(UsageQueries, KeysOfEachDimension) {
    struct Case {
        std::vector<Dimension> by;
        std::set<std::string> keys;
    };
    // Agents key by their raw numbers, gemini's missing project and missing account by an empty
    // string, and hours by the UTC hour; keys of several dimensions join with \x01, even when one
    // dimension repeats.
    const Case cases[] = {
        {{Dimension::day}, {"20260113", "20260114", "20260115"}},
        {{Dimension::agent}, {"1", "2", "3"}},
        {{Dimension::model}, {"claude-sonnet-4-5", "mystery-model-x", "gpt-4o", "gemini-2.5-pro"}},
        {{Dimension::project}, {"/home/u/tolvane", "/home/u/other", ""}},
        {{Dimension::hour}, {"9", "10", "16", "5", "6"}},
        {{Dimension::account}, {"me@example.com", ""}},
        {{Dimension::agent, Dimension::day}, {"1\x01" "20260115", "2\x01" "20260114", "3\x01" "20260113"}},
        {{Dimension::agent, Dimension::agent}, {"1\x01" "1", "2\x01" "2", "3\x01" "3"}},
    };
    for (const auto& c : cases) {
        const auto rows = store->aggregate(c.by, {}, prices);
        EXPECT_EQ(keysOf(rows), c.keys) << rawValue(c.by.front());
        // Equal sizes prove that no id came back twice, which the set alone would hide.
        EXPECT_EQ(rows.size(), c.keys.size()) << "each key once";
    }
}

TEST_F(UsageQueries, PricingPerModelWithUnpricedTokens) {
    UsageFilter jan15;
    jan15.fromDay = jan15.toDay = 20260115;
    const auto rows = store->aggregate({Dimension::day}, jan15, prices);
    ASSERT_EQ(rows.size(), 1u);
    const UsageRow& row = rows.front();
    EXPECT_EQ(row.keys, std::vector<std::string>{"20260115"});
    // Tokens sum over both models, but cost counts only the priced sonnet call; the mystery call's
    // 100 + 50 tokens go to unpricedTokens.
    EXPECT_EQ(row.tokens, kSonnet + kMystery);
    EXPECT_EQ(row.calls, 2);
    EXPECT_DOUBLE_EQ(row.cost, cost("claude-sonnet-4-5", kSonnet, 0));
    EXPECT_GT(row.cost, 0);
    EXPECT_EQ(row.unpricedTokens, 150);
    EXPECT_FALSE(row.isFullyPriced());

    const UsageRow totals = store->totals({}, prices);
    // Totals are one row with no keys, holding every call, the gemini ones included.
    EXPECT_TRUE(totals.keys.empty());
    EXPECT_EQ(totals.calls, 5);
    EXPECT_EQ(totals.unpricedTokens, 150);
    EXPECT_EQ(totals.tokens, kSonnet + kMystery + kCodex + kGeminiAt + kGeminiAbove);
}

TEST_F(UsageQueries, ContextAtATierThresholdStaysBelowIt) {
    const auto thresholds = prices.tierThresholds();
    ASSERT_TRUE(std::find(thresholds.begin(), thresholds.end(), 200000) != thresholds.end());
    // Pricing the same tokens at context 0 and at context 200001 must differ, or the per-hour
    // check below could not tell base rates from the tier.
    const double base = cost("gemini-2.5-pro", kGeminiAbove, 0);
    const double tier = cost("gemini-2.5-pro", kGeminiAbove, 200001);
    ASSERT_NE(base, tier);

    const auto rows = store->aggregate({Dimension::hour}, agentsOnly({Agent::gemini}), prices);
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        // The 05:00 call sits exactly at 200000 and is priced at base rates; the 06:00 call, one
        // token above, is priced at the tier.
        if (row.key() == "5") EXPECT_DOUBLE_EQ(row.cost, cost("gemini-2.5-pro", kGeminiAt, 0));
        else EXPECT_DOUBLE_EQ(row.cost, tier);
    }

    // A catalogue without tiers prices every group at its base rates.
    std::string doc = R"({"fetched":"2026-01-01","models":{"gemini-2.5-pro":{"i":1.25,"o":10,"p":"google")"
                      R"(,"t":[]})";
    for (int i = 0; i < 20; ++i) doc += ",\"m" + std::to_string(i) + "\":{\"i\":1,\"o\":2}";
    doc += "}}";
    testing_files::writeFile(folder + "/prices.json", doc);
    const PriceCatalog flat(folder + "/prices.json");
    ASSERT_TRUE(flat.tierThresholds().empty());
    ASSERT_EQ(flat.models().size(), 21u);
    const UsageRow total = store->totals(agentsOnly({Agent::gemini}), flat);
    EXPECT_DOUBLE_EQ(total.cost, *flat.cost("gemini-2.5-pro", kGeminiAt, 0) + *flat.cost("gemini-2.5-pro", kGeminiAbove, 0));
}

TEST_F(UsageQueries, SessionsMergeModelsAndSortByLastActivity) {
    const auto rows = store->sessions({}, prices);
    ASSERT_EQ(rows.size(), 3u);
    // Newest last activity first: c1 ends on Jan 15, x1 on Jan 14 and g1 on Jan 13.
    EXPECT_EQ(rows[0].sid, "c1");
    EXPECT_EQ(rows[1].sid, "x1");
    EXPECT_EQ(rows[2].sid, "g1");

    const SessionRow& c1 = rows[0];
    EXPECT_EQ(c1.agent, Agent::claude);
    EXPECT_EQ(c1.project, "/home/u/tolvane");
    EXPECT_EQ(c1.title, "Fix the parser");
    EXPECT_EQ(c1.account, "me@example.com");
    EXPECT_FALSE(c1.source);
    EXPECT_EQ(std::set<std::string>(c1.models.begin(), c1.models.end()),
              (std::set<std::string>{"claude-sonnet-4-5", "mystery-model-x"}));
    // Checking the size apart from the set shows each model is listed once, though sonnet and
    // mystery came from separate calls.
    EXPECT_EQ(c1.models.size(), 2u);
    EXPECT_EQ(c1.calls, 2);
    EXPECT_EQ(c1.tokens, kSonnet + kMystery);
    EXPECT_DOUBLE_EQ(c1.cost, cost("claude-sonnet-4-5", kSonnet, 0));
    EXPECT_EQ(c1.unpricedTokens, 150);
    EXPECT_EQ(c1.firstTS, kJan15 + 9 * kHour + 600);
    EXPECT_EQ(c1.lastTS, kJan15 + 10.5 * kHour);

    EXPECT_EQ(rows[1].source, "subagent_review");
    // x1 was seeded with no account, so its account is absent, while g1, seeded with calls alone,
    // gets empty project and title strings.
    EXPECT_FALSE(rows[1].account);
    EXPECT_EQ(rows[2].project, "");
    EXPECT_EQ(rows[2].title, "");
    EXPECT_EQ(rows[2].models, std::vector<std::string>{"gemini-2.5-pro"});
    EXPECT_EQ(rows[2].firstTS, kJan13 + 5 * kHour);
    EXPECT_EQ(rows[2].lastTS, kJan13 + 6 * kHour);
}

TEST_F(UsageQueries, SeriesBucketsInLocalTime) {
    // UTC+8: the codex call at 16:30 UTC is 00:30 local on Jan 15, in the bucket of local midnight.
    const double localMidnight15 = kJan15 - 8 * kHour;
    auto hourly = store->series(3600, kJan13, kJan15 + 86400, 8 * 3600, prices);
    auto codex = std::find_if(hourly.begin(), hourly.end(), [](auto& p) { return p.agent == Agent::codex; });
    ASSERT_NE(codex, hourly.end());
    EXPECT_EQ(codex->start, localMidnight15);
    EXPECT_TRUE(std::is_sorted(hourly.begin(), hourly.end(), [](auto& a, auto& b) { return a.start < b.start; }));

    // At UTC+8 the gemini calls fall on Jan 13 local and the claude calls at 17:10 and 18:30 local
    // on Jan 15, sharing local midnight with codex; points of one bucket come out one per agent,
    // claude before codex.
    const auto daily = store->series(86400, kJan13, kJan15 + 86400, 8 * 3600, prices);
    ASSERT_EQ(daily.size(), 3u);
    EXPECT_EQ(daily[0].start, localMidnight15 - 2 * 86400);
    EXPECT_EQ(daily[0].agent, Agent::gemini);
    EXPECT_EQ(daily[0].calls, 2);
    EXPECT_EQ(daily[1].start, localMidnight15);
    EXPECT_EQ(daily[1].agent, Agent::claude);
    // Local midnight of Jan 15 at UTC+8 is 1768435200 - 28800 = 1768406400, and claude's number is
    // 1.
    EXPECT_EQ(daily[1].id(), "1768406400:1");
    EXPECT_EQ(daily[1].tokens, kSonnet + kMystery);
    EXPECT_EQ(daily[1].calls, 2);
    EXPECT_DOUBLE_EQ(daily[1].cost, cost("claude-sonnet-4-5", kSonnet, 0));  // the unpriced model adds nothing
    EXPECT_EQ(daily[2].start, localMidnight15);
    EXPECT_EQ(daily[2].agent, Agent::codex);

    // The end is exclusive; the start inclusive.
    const auto window = store->series(86400, kJan14 + 16.5 * kHour, kJan15 + 10.5 * kHour, 0, prices);
    ASSERT_EQ(window.size(), 2u);
    EXPECT_EQ(window[0].agent, Agent::codex);
    EXPECT_EQ(window[1].calls, 1);

    auto totals = store->bucketTotals(86400, kJan13, kJan15 + 86400, 8 * 3600);
    // Bucket totals carry no agent, so Jan 15 local sums claude and codex into one number; sorting
    // makes the check independent of order.
    std::sort(totals.begin(), totals.end());
    EXPECT_EQ(totals, (std::vector<int64_t>{kSonnet.total() + kMystery.total() + kCodex.total(),
                                            kGeminiAt.total() + kGeminiAbove.total()}));

    // A zero or negative bucket length gives nothing rather than dividing by it.
    for (int64_t bad : {0, -3600}) {
        EXPECT_TRUE(store->series(bad, 0, 4e9, 0, prices).empty()) << bad;
        EXPECT_TRUE(store->bucketTotals(bad, 0, 4e9, 0).empty()) << bad;
    }
}

TEST_F(UsageQueries, BucketTotalsOfSeveralSpansInOneRead) {
    // Two spans with Jan 14 between them, one without a bucket length, and one that overlaps both
    // (from Jan 13 05:30 UTC): each span gets what it gets when read alone.
    const std::vector<UsageStore::BucketSpan> spans = {{86400, kJan13, kJan14},
                                                       {0, 0, 4e9},
                                                       {3600, kJan15, kJan15 + 86400},
                                                       {86400, kJan13 + 5.5 * kHour, kJan15 + 10 * kHour}};
    const auto together = store->bucketTotals(spans, 8 * 3600);
    ASSERT_EQ(together.size(), spans.size());
    for (size_t i = 0; i < spans.size(); ++i)
        EXPECT_EQ(together[i], store->bucketTotals(spans[i].bucketSeconds, spans[i].from, spans[i].to, 8 * 3600)) << i;
    EXPECT_EQ(together[0], (std::vector<int64_t>{kGeminiAt.total() + kGeminiAbove.total()}));
    EXPECT_TRUE(together[1].empty());
    // An hourly span at UTC+8 keeps the 09:10 and 10:30 UTC calls in separate hours.
    EXPECT_EQ(together[2], (std::vector<int64_t>{kSonnet.total(), kMystery.total()}));
    EXPECT_EQ(together[3].size(), 2u);  // Jan 13 with one Gemini call, Jan 15 (local) with Codex and Claude
}

TEST_F(UsageQueries, HugeCountersSaturateInsteadOfEndingTheResult) {
    // Two calls of one group whose input counters together leave the int64 range.
    const Tokens huge{6'000'000'000'000'000'000, 1, 0, 0, 0, 0};
    usage_seed::Seeder(*store).calls(Agent::claude, "h1",
                                     {{kJan15 + 12 * kHour, "mystery-model-x", huge},
                                      {kJan15 + 12 * kHour + 60, "mystery-model-x", huge}});
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    const UsageRow totals = store->totals({}, prices);
    EXPECT_EQ(totals.calls, 7);
    EXPECT_EQ(totals.tokens.input, max);
    // The huge calls use the unpriced model, so the unpriced count saturates as well.
    EXPECT_EQ(totals.unpricedTokens, max);
    EXPECT_EQ(callsOf(store->aggregate({Dimension::day}, {}, prices)), 7);
    const auto sessions = store->sessions({}, prices);
    ASSERT_EQ(sessions.size(), 4u);
    // h1 is first because its calls at Jan 15 12:00 are the newest.
    EXPECT_EQ(sessions[0].sid, "h1");
    EXPECT_EQ(sessions[0].calls, 2);
    EXPECT_EQ(sessions[0].tokens.input, max);
    int64_t seriesCalls = 0;
    for (const auto& p : store->series(86400, 0, 4e9, 0, prices)) seriesCalls += p.calls;
    EXPECT_EQ(seriesCalls, 7);
    const auto buckets = store->bucketTotals(86400, 0, 4e9, 0);
    ASSERT_EQ(buckets.size(), 3u);
    // Buckets come in day order, so the saturated Jan 15 bucket is the last of the three.
    EXPECT_EQ(buckets[2], max);
}

TEST_F(UsageQueries, UnknownAgentValues) {
    insertRawEvent(7, kJan15 + kHour);
    const auto series = store->series(86400, 0, 4e9, 0, prices);
    // Agent 7's event leaves the series alone: claude's Jan 15 point still has just its two calls.
    ASSERT_EQ(series.size(), 3u);
    EXPECT_EQ(series[2].start, kJan15);
    EXPECT_EQ(series[2].agent, Agent::claude);
    EXPECT_EQ(series[2].calls, 2);
    EXPECT_EQ(keysOf(store->aggregate({Dimension::agent}, {}, prices)), (std::set<std::string>{"1", "2", "3", "7"}));
    // Grouping by agent shows 7, but a filter naming the three known agents leaves it out, so the
    // count stays 5.
    EXPECT_EQ(store->totals(agentsOnly({Agent::claude, Agent::codex, Agent::gemini}), prices).calls, 5);
    // Activity reads an unknown agent as claude.
    const auto activity = store->activity(kJan15);
    ASSERT_EQ(activity.size(), 3u);
    // The unknown event at 01:00 is the earliest since Jan 15 began, so it comes first, with its 7
    // input tokens.
    EXPECT_EQ(activity[0].agent, Agent::claude);
    EXPECT_EQ(activity[0].tokens, 7);
}

TEST_F(UsageQueries, ActivityInTimeOrder) {
    const auto points = store->activity(kJan14);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].agent, Agent::codex);
    // Codex's session was seeded with a subagent source, and that marks its point as a sub-agent.
    EXPECT_TRUE(points[0].isSubagent);
    EXPECT_EQ(points[0].project, "/home/u/other");
    EXPECT_EQ(points[0].tokens, kCodex.total());
    EXPECT_EQ(points[1].title, "Fix the parser");
    EXPECT_FALSE(points[1].isSubagent);
    EXPECT_EQ(points[1].ts, kJan15 + 9 * kHour + 600);
    EXPECT_EQ(points[2].tokens, kMystery.total());
    // Both claude points come from session c1.
    EXPECT_EQ(points[1].session, points[2].session);
    // A start one second after the last event leaves nothing.
    EXPECT_TRUE(store->activity(kJan15 + 10.5 * kHour + 1).empty());
}

TEST_F(UsageQueries, QuotasNewestFirstSkippingUnreadable) {
    store->saveQuota(QuotaSnapshot{Agent::claude, "a@x", std::nullopt, 100, {QuotaWindow{"5h", 10, 300, 500.0}}, {}});
    store->saveQuota(QuotaSnapshot{Agent::codex, "b@x", std::string("Plus"), 200, {}, {}});
    SQLiteDB(folder + "/usage.sqlite").exec("INSERT INTO quota(agent,account,observed,json) VALUES(3,'c',300,'{not json')");
    const auto quotas = store->quotas();
    // The quota row observed at 300 is newest but its JSON does not parse, so it is skipped and
    // the rest come newest first.
    ASSERT_EQ(quotas.size(), 2u);
    EXPECT_EQ(quotas[0].account, "b@x");
    EXPECT_EQ(quotas[0].plan, "Plus");
    EXPECT_EQ(quotas[1].account, "a@x");
    EXPECT_EQ(quotas[1].windows.size(), 1u);
}

TEST_F(UsageQueries, Stats) {
    usage_seed::Seeder(*store).session(Agent::codex, SessionPatch("x2"), {}, std::string("unreadable"));
    StoreStats s = store->stats();
    // Four files: one for each seeded session plus x2's, whose unreadable error is the single file
    // error.
    EXPECT_EQ(s.files, 4);
    EXPECT_EQ(s.events, 5);
    EXPECT_EQ(s.sessions, 3);  // x2 has no events
    EXPECT_EQ(s.firstDay, 20260113);
    EXPECT_EQ(s.lastDay, 20260115);
    EXPECT_EQ(s.fileErrors, 1);
    EXPECT_FALSE(s.lastIndexed);

    // Only a text that is wholly a number reads as a time; spaces on either side or trailing
    // letters give no value.
    const std::pair<const char*, std::optional<double>> texts[] = {
        {"1768435200.25", 1768435200.25}, {"-3", -3.0}, {"abc", std::nullopt}, {"", std::nullopt},
        {" 12", std::nullopt}, {"12 ", std::nullopt}, {"12abc", std::nullopt}};
    for (const auto& [text, value] : texts) {
        store->setMeta("last_indexed", text);
        EXPECT_EQ(store->stats().lastIndexed, value) << '"' << text << '"';
    }
}

TEST_F(UsageQueries, StatsCountsEverySessionValueOfTheEventsOnce) {
    // Session ids the writers never store (no sessions row, negative, fractional, equal as numbers,
    // text, blob) are counted exactly as COUNT(DISTINCT session_id) counts them.
    SQLiteDB raw(folder + "/usage.sqlite");
    // 1.0 equals 1 as a number and 'abc' appears twice, so these eleven values hold fewer distinct
    // ones; the expected 3 + 7 is the three seeded sessions together with the new values not
    // already among them.
    const char* values[] = {"1", "999", "-5", "1.5", "1.0", "'abc'", "'abd'", "'abc'", "x'00'", "x'0000'", "2"};
    int key = 1000;
    for (const char* value : values)
        raw.exec("INSERT INTO events(agent,key,file_id,session_id,ts,day,model,input,output,cache_read,cache_write,"
                 "cache_write_1h,reasoning) VALUES(1," + std::to_string(key++) + ",1," + value +
                 ",1768435200,20260115,'m',1,0,0,0,0,0)");
    // Written behind the store's back: its summaries no longer hold, and the events answer.
    raw.exec(std::string("DELETE FROM meta WHERE k='") + UsageStore::rollupTiersKey + "'");
    Statement count = raw.prepare("SELECT COUNT(DISTINCT session_id) FROM events");
    ASSERT_EQ(sqlite3_step(count.stmt()), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(count.stmt(), 0), 3 + 7);
    // The count is read before stats() is called, so both see the same rows.
    EXPECT_EQ(store->stats().sessions, sqlite3_column_int64(count.stmt(), 0));
}

TEST_F(UsageQueries, TheEventsKeyHasItsUsualIndexName) {
    // Wide ranges read the events in key order by naming the key's index; a renamed index would only
    // cost speed, so this pins the name the schema gives it.
    SQLiteDB raw(folder + "/usage.sqlite");
    // Preparing with INDEXED BY fails when no index has that name, so the throw check pins it.
    EXPECT_NO_THROW(raw.prepare("SELECT COUNT(*) FROM events e INDEXED BY sqlite_autoindex_events_1"));
}

TEST_F(UsageQueries, BrokenTablesGiveEmptyResults) {
    // Dropping the tables behind the store's back must give empty answers, not errors.
    SQLiteDB(folder + "/usage.sqlite").exec("DROP TABLE sessions; DROP TABLE quota;");
    EXPECT_TRUE(store->sessions({}, prices).empty());
    EXPECT_TRUE(store->activity(0).empty());
    EXPECT_TRUE(store->quotas().empty());
    EXPECT_TRUE(store->aggregate({Dimension::project}, {}, prices).empty());
    UsageFilter project;
    project.project = "/home/u/tolvane";
    // A project filter reads the project from the dropped sessions table, so it matches nothing,
    // while unfiltered totals below still count all five calls.
    EXPECT_EQ(store->distinctSessions(project), 0);
    EXPECT_EQ(store->totals(project, prices), UsageRow(std::vector<std::string>{}));
    // Queries that do not need the lost tables still work.
    EXPECT_EQ(store->totals({}, prices).calls, 5);
    EXPECT_EQ(store->stats().events, 5);
}
