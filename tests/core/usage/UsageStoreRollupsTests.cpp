// The summary tables answer every query exactly as the events do.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TolvaneCore/base/SQLite.hpp"
#include "TolvaneCore/prices/PriceCatalog.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"
#include "tests/core/TestFiles.hpp"
#include "tests/core/ZoneGuard.hpp"

using namespace tolvane;

namespace {

// Files begin up to 13 days before this instant, so the day and time filters below are set around
// its day.
constexpr double kStart = 1768435200;  // 2026-01-15 00:00 UTC
constexpr double kDay = 86400;

/// Everything a reload asks of the store for one filter.
struct Answers {
    UsageRow totals;
    std::vector<UsageRow> byAgent, byModel, byProject, byDayAgent, byAccount;
    std::vector<SessionRow> sessions;
    int64_t sessionCount = 0;
    // Defaulted equality compares all eight fields, and each vector element by element, so one
    // EXPECT_EQ also checks row order.
    friend bool operator==(const Answers&, const Answers&) = default;
};

// Runs every query a reload makes for one filter; the braced values fill Answers in field order,
// so the two lists must stay in step.
Answers ask(UsageStore& store, const UsageFilter& f, const PriceCatalog& prices) {
    return {store.totals(f, prices),
            store.aggregate({Dimension::agent}, f, prices),
            store.aggregate({Dimension::model}, f, prices),
            store.aggregate({Dimension::project}, f, prices),
            store.aggregate({Dimension::day, Dimension::agent}, f, prices),
            store.aggregate({Dimension::account}, f, prices),
            store.sessions(f, prices),
            store.distinctSessions(f)};
}

/// A random ledger of two weeks: three tools, sessions with and without a project, priced and
/// unpriced models, contexts on both sides of the tier thresholds, written in several zones, through
/// single applies and batches, with copies of one event in two files and one file read again whole.
class UsageRollups : public testing::Test {
protected:
    void SetUp() override {
        path = testing_files::freshDir() + "/usage.sqlite";
        store = std::make_unique<UsageStore>(path);
        fill();
    }

    // Writes 24 scan results of 40 events each; the fixed seed gives the same ledger on every run,
    // and tests call it again after reset to refill the same store.
    void fill() {
        std::mt19937_64 rng(33);
        const char* zones[] = {"UTC", "America/Los_Angeles", "Asia/Tokyo", "Pacific/Kiritimati", "Pacific/Pago_Pago"};
        const char* models[] = {"claude-sonnet-4-5", "gpt-4o", "gemini-2.5-pro", "mystery-model-x"};
        std::uniform_int_distribution<int64_t> context(0, 320000), small(0, 3000);
        for (int file = 0; file < 24; ++file) {
            testing_zone::ZoneGuard zone(zones[file % 5]);
            FileScanResult r;
            r.task.path = "/logs/" + std::to_string(file % 20) + ".jsonl";  // the last four read again
            r.task.agent = static_cast<Agent>(file % 3 + 1);
            // Only files 20 to 23 replace: their events take the place of those stored under the
            // same path by files 0 to 3.
            r.replaceExisting = file >= 20;
            r.newOffset = 1;
            for (int s = 0; s < 3; ++s) {
                // Ids use file % 20, so a rereading file patches the same sessions as the file
                // whose path it reuses.
                SessionPatch p("s" + std::to_string(file % 20) + "-" + std::to_string(s));
                if (s != 2) p.project = "/p/" + std::to_string((file + s) % 4);
                if (s == 0) p.account = "a" + std::to_string(file % 2) + "@example.com";
                r.sessions[p.sid] = p;
            }
            // A start on one of the 14 days ending at kStart's day plus a random second of that
            // day; 40 events 1800 s apart span 19.5 hours, so many files cross midnight.
            const double begin = kStart - static_cast<double>(rng() % 14) * kDay + static_cast<double>(rng() % 86400);
            for (int i = 0; i < 40; ++i) {
                UsageEvent e;
                // Keys repeat across files now and then: the copies merge.
                e.key = (rng() % 8 == 0) ? static_cast<int64_t>(rng() % 50) : static_cast<int64_t>(file * 1000 + i);
                e.session = "s" + std::to_string(file % 20) + "-" + std::to_string(i % 3);
                e.timestamp = begin + i * 1800.0;
                e.model = models[rng() % 4];
                e.tokens = Tokens{context(rng), small(rng), small(rng), small(rng), small(rng) / 2, small(rng)};
                r.events.push_back(std::move(e));
            }
            // Even files go through apply, odd ones through a one-result Batch, so both write
            // paths feed the summaries.
            if (file % 2 == 0) {
                store->apply(r);
            } else {
                UsageStore::Batch batch(*store);
                batch.add(r);
                batch.commit();
            }
        }
    }

    /// The same questions answered from the events alone.
    Answers fromEvents(const UsageFilter& f) {
        // Without the tier tag the store's queries read the events, as queries priced with other
        // thresholds do, so removing it turns ask into the plain path.
        const auto kept = store->meta(UsageStore::rollupTiersKey);
        SQLiteDB(path).exec("DELETE FROM meta WHERE k='rollup_tiers'");
        Answers plain = ask(*store, f, prices);
        // Put back only if it was there, so a ledger whose summaries are not built yet stays
        // without a tag.
        if (kept) store->setMeta(UsageStore::rollupTiersKey, *kept);
        return plain;
    }

    std::string path;
    std::unique_ptr<UsageStore> store;
    PriceCatalog prices;
};

TEST_F(UsageRollups, EveryFilterAnswersAsTheEventsDo) {
    // If the tag did not match these thresholds, both sides of each comparison below would read
    // the events and prove nothing.
    ASSERT_EQ(store->meta(UsageStore::rollupTiersKey), UsageStore::tiersText(prices.tierThresholds()));
    UsageFilter week;
    // Seven consecutive day numbers, in the form of the store's day column.
    week.fromDay = 20260109;
    week.toDay = 20260115;
    UsageFilter codexProject = week;
    codexProject.agents = std::set<Agent>{Agent::codex, Agent::gemini};
    codexProject.project = "/p/1";
    UsageFilter times;  // bounds inside sessions' days
    // From five hours into the day nine days before kStart to seventeen hours into the day three
    // days before.
    times.fromTS = kStart - 9 * kDay + 5 * 3600;
    times.toTS = kStart - 3 * kDay + 17 * 3600;
    UsageFilter from = times;
    from.toTS.reset();
    UsageFilter today;
    today.fromDay = today.toDay = 20260115;
    UsageFilter none;
    // An empty set, unlike an unset one, selects no tool; both paths must agree on the empty
    // answers.
    none.agents = std::set<Agent>{};
    UsageFilter oneTool;
    oneTool.agents = std::set<Agent>{Agent::codex};
    UsageFilter projectAllDays = codexProject;
    projectAllDays.fromDay.reset();
    projectAllDays.toDay.reset();
    const std::vector<std::pair<const char*, UsageFilter>> cases = {
        {"all", {}}, {"a week", week}, {"tools and a project", codexProject}, {"time bounds", times},
        {"from a time on", from}, {"one day", today}, {"no tool", none}, {"one tool", oneTool},
        {"tools and a project, all days", projectAllDays},
    };
    for (const auto& [what, filter] : cases) {
        const Answers summed = ask(*store, filter, prices);
        EXPECT_EQ(summed, fromEvents(filter)) << what;
        if (std::string(what) == "all") {
            // Guards against a vacuous match: 24 files of 40 make 960 events before the four
            // rereads and merged copies take some away.
            EXPECT_GT(summed.totals.calls, 700);
        }
    }
    const StoreStats summedStats = store->stats();
    // Stats must come out the same with the tag removed.
    SQLiteDB(path).exec("DELETE FROM meta WHERE k='rollup_tiers'");
    EXPECT_EQ(summedStats, store->stats());
}

TEST_F(UsageRollups, ASessionWhoseFirstAndLastCallsLeaveStartsAndEndsAtItsOthers) {
    // A log read again whole without its first and last lines: session s3-0's first and last call go.
    FileScanResult r;
    r.task.path = "/logs/3.jsonl";
    r.task.agent = Agent::claude;
    r.replaceExisting = true;
    r.newOffset = 1;
    // i = 3, 6, ..., 27 gives nine events with keys 3003 to 3027; s3-0's earlier first and last
    // calls are not among them.
    for (int i = 3; i < 30; i += 3) {
        UsageEvent e;
        e.key = 3000 + i;
        e.session = "s3-0";
        e.timestamp = kStart - 2 * kDay + i * 1800.0;
        e.model = "claude-sonnet-4-5";
        e.tokens = Tokens{1000 + i, 10, 0, 0, 0, 0};
        r.events.push_back(std::move(e));
    }
    UsageStore::Batch batch(*store);
    batch.add(r);
    batch.commit();
    // And a session whose every call leaves.
    r.task.path = "/logs/4.jsonl";
    r.events.clear();
    store->apply(r);
    const Answers summed = ask(*store, {}, prices);
    EXPECT_EQ(summed, fromEvents({}));
    const auto s30 = std::find_if(summed.sessions.begin(), summed.sessions.end(),
                                  [](const SessionRow& s) { return s.sid == "s3-0"; });
    ASSERT_NE(s30, summed.sessions.end());
    // The i = 3 and i = 27 events are now the session's earliest and latest.
    EXPECT_EQ(s30->firstTS, kStart - 2 * kDay + 3 * 1800.0);
    EXPECT_EQ(s30->lastTS, kStart - 2 * kDay + 27 * 1800.0);
}

TEST_F(UsageRollups, OtherThresholdsBuildThemAgainAndAResetEmptiesThem) {
    // Two thresholds give a top tier of 2, which MAX(tier) below finds filled; the tag text joins
    // them with a comma.
    store->keepRollupsFor({1000, 250000});
    EXPECT_EQ(store->meta(UsageStore::rollupTiersKey), "1000,250000");
    SQLiteDB raw(path);
    {
        Statement tiers = raw.prepare("SELECT MAX(tier) FROM rollup_day");
        ASSERT_EQ(sqlite3_step(tiers.stmt()), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int64(tiers.stmt(), 0), 2);
    }
    // Queries priced with other thresholds read the events: still the same answers.
    EXPECT_EQ(ask(*store, {}, prices), fromEvents({}));
    store->keepRollupsFor(prices.tierThresholds());
    EXPECT_EQ(ask(*store, {}, prices), fromEvents({}));

    // reset empties the three summary tables along with the usage tables, as the count below
    // shows.
    store->reset();
    EXPECT_EQ(store->totals({}, prices).calls, 0);
    Statement left = raw.prepare("SELECT (SELECT count(*) FROM rollup_day) + (SELECT count(*) FROM rollup_session) +"
                                 " (SELECT count(*) FROM rollup_session_total)");
    ASSERT_EQ(sqlite3_step(left.stmt()), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(left.stmt(), 0), 0);
    // What is written after the reset is kept in them again.
    fill();
    EXPECT_EQ(store->meta(UsageStore::rollupTiersKey), UsageStore::tiersText(prices.tierThresholds()));
    EXPECT_EQ(ask(*store, {}, prices), fromEvents({}));
}

TEST_F(UsageRollups, AFirstLoadBuildsThemAtItsEndAndAReopenRepairsThem) {
    store->reset();
    // True only because reset left the events table empty; with events stored it returns false.
    ASSERT_TRUE(store->deferEventIndexes());
    fill();
    EXPECT_EQ(store->meta(UsageStore::rollupTiersKey), std::nullopt);
    store->buildEventIndexes();
    const Answers built = ask(*store, {}, prices);
    EXPECT_EQ(built, fromEvents({}));
    // A file whose tables were lost is repaired by the next open.
    SQLiteDB(path).exec("DROP TABLE rollup_session");
    // make_unique opens the new store before the assignment destroys the old one, so for a moment
    // two stores share the file.
    store = std::make_unique<UsageStore>(path);
    EXPECT_EQ(store->meta(UsageStore::rollupTiersKey), UsageStore::tiersText(prices.tierThresholds()));
    EXPECT_EQ(ask(*store, {}, prices), built);
}

}  // namespace
