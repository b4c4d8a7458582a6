/*
 * Tests of what the store writes. apply stores a scan result's file row, session patches, events
 * and quota in one transaction, and repeating it changes nothing; copies of one event from several
 * files merge by fixed rules, and session titles merge by rank. A Batch must store exactly what a
 * run of applies stores, a file that fails inside a batch is left out alone, and failures, a busy
 * lock and parallel callers leave the file consistent. The fixture gives each test a new file with
 * a writing store and reads results back as text rows through separate connections, so assertions
 * see only committed data.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "tests/core/UsageStoreTestSupport.hpp"

using namespace tolvane;
using namespace tolvane::store_testing;

namespace {

constexpr double T0 = 1700000000;  // 2023-11-14 22:13:20 UTC

class UsageStoreWrites : public testing::Test {
protected:
    std::string path = freshDatabasePath("store-writes");
    // Declared after path, so path is set first and the store opens the test's own file.
    UsageStore store{path};

    // Each event with its file path, session id and all six counters, ordered by agent then key.
    Rows eventRows() {
        return rows(path,
                    "SELECT e.key, f.path, s.sid, e.ts, e.day, e.model, e.input, e.output, e.cache_read, e.cache_write,"
                    " e.cache_write_1h, e.reasoning FROM events e JOIN files f ON f.id = e.file_id"
                    " JOIN sessions s ON s.id = e.session_id ORDER BY e.agent, e.key");
    }
    Rows sessionRows() {
        return rows(path, "SELECT agent, sid, project, title, title_rank, account, parent, source FROM sessions ORDER BY agent, sid");
    }
    // All columns of the four usage tables, with a -- row after sessions, events and quota, for
    // comparing whole states.
    Rows everything() {
        Rows all = rows(path, "SELECT * FROM files ORDER BY id");
        for (const char* sql : {"SELECT * FROM sessions ORDER BY id", "SELECT * FROM events ORDER BY agent, key",
                                "SELECT * FROM quota ORDER BY agent, account"}) {
            for (auto& r : rows(path, sql)) all.push_back(std::move(r));
            all.push_back({"--"});
        }
        return all;
    }
};

// A codex snapshot with one 5h window whose used percentage defaults to 10.
QuotaSnapshot quota(const std::string& account, double observedAt, double used = 10) {
    QuotaSnapshot q;
    q.agent = Agent::codex;
    q.account = account;
    q.observedAt = observedAt;
    QuotaWindow w;
    w.label = "5h";
    w.usedPercent = used;
    q.windows.push_back(w);
    return q;
}

}  // namespace

TEST_F(UsageStoreWrites, ApplyStoresFileSessionsAndEventsAndIsIdempotent) {
    SessionPatch p = patch("s1");
    p.project = "/work/app";
    p.title = "Fix the build";
    p.titleRank = 2;
    p.account = "me@example.com";
    FileScanResult r = result("/logs/a.jsonl",
                              {ev(-5, "s1", T0, "claude-sonnet-4-5", tokens(10, 20, 30, 40, 5, 7)),
                               ev(9, "s2", T0 + 86400, "claude-haiku-4-5", tokens(1, 2))},
                              {p}, true);
    r.state = "{\"k\":1}";
    r.error = "read failed";
    ASSERT_EQ(store.apply(r), 2);
    const Rows before = everything();
    // A second apply of the same result again counts 2 events but leaves every row, ids included,
    // as it was.
    EXPECT_EQ(store.apply(r), 2);
    EXPECT_EQ(everything(), before);

    // Key -5 is stored as given; T0 + 86400 moves the day from 20231114 to 20231115; tokens(1, 2)
    // leaves the other four counters at 0.
    EXPECT_EQ(eventRows(), (Rows{{"-5", "/logs/a.jsonl", "s1", "1700000000.0", "20231114", "claude-sonnet-4-5", "10", "20", "30", "40", "5", "7"},
                                 {"9", "/logs/a.jsonl", "s2", "1700086400.0", "20231115", "claude-haiku-4-5", "1", "2", "0", "0", "0", "0"}}));
    // s2 has events but no patch: NULLs and title_rank -1.
    EXPECT_EQ(sessionRows(), (Rows{{"1", "s1", "/work/app", "Fix the build", "2", "me@example.com", "NULL", "NULL"},
                                   {"1", "s2", "NULL", "NULL", "-1", "NULL", "NULL", "NULL"}}));
    // State and error are the result's own; the other values come from the helper's task.
    EXPECT_EQ(rows(path, "SELECT path, agent, size, mtime, offset, state, error FROM files"),
              (Rows{{"/logs/a.jsonl", "1", "1000", "1700000000.5", "1000", "{\"k\":1}", "read failed"}}));

    // a later scan updates the row, keeps its id and agent, and a missing error clears the old one
    FileScanResult later = result("/logs/a.jsonl", {}, {}, false, Agent::codex);
    later.task.size = 2000;
    later.newOffset = 1500;
    // No events, so 0, yet the file row is updated.
    EXPECT_EQ(store.apply(later), 0);
    const auto files = store.knownFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.at("/logs/a.jsonl"), (UsageStore::FileRecord{1, 2000, 1700000000.5, 1500, std::nullopt}));
    EXPECT_EQ(rows(path, "SELECT agent, error FROM files"), (Rows{{"1", "NULL"}}));
    EXPECT_EQ(rows(path, "SELECT count(*) FROM events"), (Rows{{"2"}}));
}

TEST_F(UsageStoreWrites, EventCopiesMergeByTheBetterAndEarlierRules) {
    struct Case {
        std::string what;
        UsageEvent stored, incoming;
        std::vector<std::string> expected;  // file, sid, ts, day, model, six counters
    };
    const auto a = [](double ts, const std::string& model, Tokens t) { return ev(1, "sa", ts, model, t); };
    // Same key 1 and default agent under different sessions, so the two copies are one event and
    // one row stays.
    const auto b = [](double ts, const std::string& model, Tokens t) { return ev(1, "sb", ts, model, t); };
    const std::string A = "/logs/a.jsonl", B = "/logs/b.jsonl";
    // The counter cases differ only where named: in the third, the fourth counter grows from 1 to
    // 2 while the fifth drops from 1 to 0 and output ties at 5, and the copy wins; in the fourth,
    // differences in the fifth and sixth counters alone count as equal.
    const std::vector<Case> cases = {
        {"more output takes all six counters and the model", a(T0, "m1", tokens(10, 5, 1, 1, 1, 1)), b(T0, "m2", tokens(1, 6, 0, 0, 0, 0)),
         {A, "sa", "1700000000.0", "20231114", "m2", "1", "6", "0", "0", "0", "0"}},
        {"same output, smaller context keeps all six", a(T0, "m1", tokens(10, 5, 1, 1, 1, 1)), b(T0, "m2", tokens(9, 5, 1, 1, 1, 99)),
         {A, "sa", "1700000000.0", "20231114", "m1", "10", "5", "1", "1", "1", "1"}},
        {"same output, larger context takes all six", a(T0, "m1", tokens(10, 5, 1, 1, 1, 1)), b(T0, "m2", tokens(10, 5, 1, 2, 0, 0)),
         {A, "sa", "1700000000.0", "20231114", "m2", "10", "5", "1", "2", "0", "0"}},
        {"equal copy changes nothing", a(T0, "m1", tokens(10, 5, 1, 1, 1, 1)), b(T0, "m2", tokens(10, 5, 1, 1, 9, 9)),
         {A, "sa", "1700000000.0", "20231114", "m1", "10", "5", "1", "1", "1", "1"}},
        {"unknown is replaced by any model", a(T0, "unknown", tokens(10, 5)), b(T0, "m2", tokens(1, 1)),
         {A, "sa", "1700000000.0", "20231114", "m2", "10", "5", "0", "0", "0", "0"}},
        {"a better unknown copy keeps the real model", a(T0, "m1", tokens(10, 5)), b(T0, "unknown", tokens(10, 50)),
         {A, "sa", "1700000000.0", "20231114", "m1", "10", "50", "0", "0", "0", "0"}},
        {"an earlier copy moves ts, day, session and file only", a(T0, "m1", tokens(10, 5)), b(T0 - 86400, "m2", tokens(1, 1)),
         {B, "sb", "1699913600.0", "20231113", "m1", "10", "5", "0", "0", "0", "0"}},
        {"a later better copy moves counters only", a(T0, "m1", tokens(10, 5)), b(T0 + 86400, "m2", tokens(1, 9)),
         {A, "sa", "1700000000.0", "20231114", "m2", "1", "9", "0", "0", "0", "0"}},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty store and file A.
        store.reset();
        ASSERT_EQ(store.apply(result(A, {c.stored})), 1) << c.what;
        ASSERT_EQ(store.apply(result(B, {c.incoming})), 1) << c.what;
        const Rows got = eventRows();
        ASSERT_EQ(got.size(), 1u) << c.what;
        // Skips the key column.
        EXPECT_EQ(std::vector<std::string>(got[0].begin() + 1, got[0].end()), c.expected) << c.what;
    }
}

TEST_F(UsageStoreWrites, EventsOfDifferentToolsWithTheSameKeyStaySeparate) {
    ASSERT_EQ(store.apply(result("/logs/a.jsonl", {ev(7, "s", T0, "m", tokens(1, 1))})), 1);
    ASSERT_EQ(store.apply(result("/logs/b.jsonl", {ev(7, "s", T0, "m", tokens(1, 1))}, {}, false, Agent::codex)), 1);
    // Key 7 under two agents makes two events, and the session name s two session rows.
    EXPECT_EQ(rows(path, "SELECT agent, key FROM events ORDER BY agent"), (Rows{{"1", "7"}, {"2", "7"}}));
    EXPECT_EQ(rows(path, "SELECT agent, sid FROM sessions ORDER BY agent"), (Rows{{"1", "s"}, {"2", "s"}}));
}

TEST_F(UsageStoreWrites, SessionPatchesMergeTitlesByRankAndKeepAbsentFacts) {
    struct Step {
        std::string what;
        std::optional<std::string> title;
        int64_t rank;
        std::optional<std::string> project, account, parent, source;
        std::vector<std::string> expected;  // project, title, title_rank, account, parent, source
    };
    // The steps build on one session: rank 1 under the stored 2 leaves the title but still sets
    // the parent, the untitled rank 9 patch keeps title and rank yet sets project p2, and empty
    // texts count as present.
    const std::vector<Step> steps = {
        {"first titled patch", "Two", 2, "p1", "acct", std::nullopt, "cli",
         {"p1", "Two", "2", "acct", "NULL", "cli"}},
        {"lower rank is kept out", "One", 1, std::nullopt, std::nullopt, "par", std::nullopt,
         {"p1", "Two", "2", "acct", "par", "cli"}},
        {"equal rank replaces", "Two again", 2, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         {"p1", "Two again", "2", "acct", "par", "cli"}},
        {"no title changes nothing, whatever its rank", std::nullopt, 9, "p2", std::nullopt, std::nullopt, std::nullopt,
         {"p2", "Two again", "2", "acct", "par", "cli"}},
        {"empty texts replace", "", 3, "", "", "", "",
         {"", "", "3", "", "", ""}},
    };
    for (const auto& s : steps) {
        SessionPatch p = patch("s1");
        p.title = s.title;
        p.titleRank = s.rank;
        p.project = s.project;
        p.account = s.account;
        p.parent = s.parent;
        p.source = s.source;
        // Patches alone store no events, so 0.
        ASSERT_EQ(store.apply(result("/logs/a.jsonl", {}, {p})), 0) << s.what;
        const Rows got = sessionRows();
        ASSERT_EQ(got.size(), 1u);
        // Columns 2 to 7, past agent and sid.
        std::vector<std::string> view = {got[0][2], got[0][3], got[0][4], got[0][5], got[0][6], got[0][7]};
        EXPECT_EQ(view, s.expected) << s.what;
    }
}

TEST_F(UsageStoreWrites, ReplaceExistingRemovesOnlyThisFilesStoredCopies) {
    // b stores key 2 at T0 - 10 first; a's equal copy at the later T0 changes nothing, so the
    // event stays b's.
    ASSERT_EQ(store.apply(result("/logs/b.jsonl", {ev(2, "sb", T0 - 10, "m", tokens(1, 1)), ev(3, "sb", T0, "m", tokens(1, 1))})), 2);
    ASSERT_EQ(store.apply(result("/logs/a.jsonl", {ev(1, "sa", T0, "m", tokens(1, 1)), ev(2, "sa", T0, "m", tokens(1, 1))}, {patch("sa")})), 2);
    // Replacing a with no events removes only key 1, the one event a still owns; session sa
    // remains though no event points at it.
    EXPECT_EQ(store.apply(result("/logs/a.jsonl", {}, {}, true)), 0);
    EXPECT_EQ(rows(path, "SELECT e.key, f.path FROM events e JOIN files f ON f.id = e.file_id ORDER BY e.key"),
              (Rows{{"2", "/logs/b.jsonl"}, {"3", "/logs/b.jsonl"}}));
    EXPECT_EQ(rows(path, "SELECT sid FROM sessions ORDER BY sid"), (Rows{{"sa"}, {"sb"}}));
}

TEST_F(UsageStoreWrites, QuotaKeepsTheNewestObservationButSaveQuotaAlwaysReplaces) {
    const auto stored = [&] { return rows(path, "SELECT agent, account, observed FROM quota ORDER BY agent, account"); };
    FileScanResult r = result("/logs/q.jsonl", {ev(1, "s", T0, "m", tokens(1, 1))}, {}, false, Agent::codex);
    r.quota = quota("acct", 100);
    ASSERT_EQ(store.apply(r), 1);
    // An older observation at 50 leaves the one at 100.
    r.quota = quota("acct", 50);
    ASSERT_EQ(store.apply(r), 1);
    EXPECT_EQ(stored(), (Rows{{"2", "acct", "100.0"}}));
    // An equal observation time replaces: the stored used percent becomes 55.
    r.quota = quota("acct", 100, 55);
    ASSERT_EQ(store.apply(r), 1);
    EXPECT_EQ(QuotaSnapshot::fromJSONText(rows(path, "SELECT json FROM quota")[0][0])->windows[0].usedPercent, 55);

    // saveQuota replaces even with the older time 20.
    store.saveQuota(quota("acct", 20));
    EXPECT_EQ(stored(), (Rows{{"2", "acct", "20.0"}}));
    EXPECT_EQ(QuotaSnapshot::fromJSONText(rows(path, "SELECT json FROM quota")[0][0]), quota("acct", 20));

    // an empty account: apply stores everything else, saveQuota stores it like any other
    r = result("/logs/q2.jsonl", {ev(2, "s", T0, "m", tokens(1, 1))}, {}, false, Agent::codex);
    r.quota = quota("", 300);
    ASSERT_EQ(store.apply(r), 1);
    EXPECT_EQ(stored(), (Rows{{"2", "acct", "20.0"}}));
    EXPECT_EQ(store.knownFiles().count("/logs/q2.jsonl"), 1u);
    store.saveQuota(quota("", 300));
    EXPECT_EQ(stored(), (Rows{{"2", "", "300.0"}, {"2", "acct", "20.0"}}));

    // a snapshot that cannot be encoded: apply skips only the quota, saveQuota writes nothing
    r = result("/logs/q3.jsonl", {ev(3, "s", T0, "m", tokens(1, 1))}, {}, false, Agent::codex);
    // NaN here and infinity below; q3's event is still stored, making 3.
    r.quota = quota("acct", 400, std::numeric_limits<double>::quiet_NaN());
    ASSERT_EQ(store.apply(r), 1);
    store.saveQuota(quota("acct", 500, std::numeric_limits<double>::infinity()));
    EXPECT_EQ(stored(), (Rows{{"2", "", "300.0"}, {"2", "acct", "20.0"}}));
    EXPECT_EQ(rows(path, "SELECT count(*) FROM events"), (Rows{{"3"}}));
}

TEST_F(UsageStoreWrites, AFailureInTheMiddleRollsBackTheWholeResult) {
    SessionPatch first = patch("s1");
    first.title = "Original";
    first.titleRank = 1;
    FileScanResult v1 = result("/logs/a.jsonl", {ev(1, "s1", T0, "m", tokens(1, 1))}, {first}, true, Agent::codex);
    v1.newOffset = 100;
    v1.quota = quota("acct", 10);
    ASSERT_EQ(store.apply(v1), 1);
    const Rows before = everything();

    // Key 666 is the third of four events, after a new session, a merge into key 1 and the
    // retitle, so the abort comes with work of every kind pending.
    SQLiteDB(path).exec("CREATE TRIGGER fail_666 BEFORE INSERT ON events WHEN NEW.key = 666 BEGIN SELECT RAISE(ABORT, 'x'); END");
    SessionPatch retitled = patch("s1");
    retitled.title = "Changed";
    retitled.titleRank = 3;
    FileScanResult v2 = result("/logs/a.jsonl",
                               {ev(2, "s9", T0, "m", tokens(1, 1)), ev(1, "s1", T0 - 5, "m", tokens(5, 5)), ev(666, "s8", T0, "m", tokens(1, 1)),
                                ev(3, "s7", T0, "m", tokens(1, 1))},
                               {retitled, patch("s9")}, true, Agent::codex);
    v2.newOffset = 200;
    v2.quota = quota("acct", 20);
    v2.error = "new error";
    // 0 events and everything as before, including the title Original, the quota at 10 and offset
    // 100.
    EXPECT_EQ(store.apply(v2), 0);
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(store.knownFiles().at("/logs/a.jsonl").offset, 100);

    // the store works on after the failure, and no event points at a session row that is gone
    SQLiteDB(path).exec("DROP TRIGGER fail_666");
    // The same result now stores all four events.
    EXPECT_EQ(store.apply(v2), 4);
    // No event joins a missing session, so ids of session rows from the rolled-back attempt were
    // not used.
    EXPECT_EQ(rows(path, "SELECT count(*) FROM events e LEFT JOIN sessions s ON s.id = e.session_id WHERE s.id IS NULL"),
              (Rows{{"0"}}));
    EXPECT_EQ(rows(path, "SELECT e.key, s.sid FROM events e JOIN sessions s ON s.id = e.session_id ORDER BY e.key"),
              (Rows{{"1", "s1"}, {"2", "s9"}, {"3", "s7"}, {"666", "s8"}}));
}

TEST_F(UsageStoreWrites, ABatchStoresWhatOneApplyAfterAnotherStores) {
    // Copies of one call in several files (equal counters included), and a stored file replaced in
    // the middle of the batch after another file took over one of its events.
    const FileScanResult storedC =
        result("/logs/c.jsonl", {ev(7, "sc", T0 - 50, "m", tokens(3, 3)), ev(8, "sc", T0, "m", tokens(1, 1))}, {patch("sc")}, true);
    SessionPatch titled = patch("sb");
    titled.title = "B";
    titled.titleRank = 2;
    std::vector<FileScanResult> files = {
        result("/logs/a.jsonl",
               {ev(5, "sa", T0, "unknown", tokens(2, 4)), ev(7, "sa", T0 - 100, "m1", tokens(1, 1)), ev(1, "sa", T0, "m", tokens(1, 1))},
               {patch("sa")}, true),
        result("/logs/b.jsonl", {ev(5, "sb", T0 - 1, "m2", tokens(2, 4, 0, 0, 7)), ev(1, "sb", T0, "m3", tokens(1, 1))}, {titled}, true),
        result("/logs/c.jsonl", {ev(8, "sc", T0 + 5, "m", tokens(2, 2)), ev(5, "sx", T0 + 9, "m4", tokens(1, 9))}, {patch("sc")}, true),
        result("/logs/e.jsonl", {ev(9, "se", T0, "m", tokens(1, 1)), ev(1, "se", T0 - 9, "m", tokens(1, 1))}, {}, true),
    };
    // Only the last result carries a quota.
    files.back().quota = quota("acct", 10);
    auto dump = [](const std::string& db) {
        Rows all;
        for (const char* sql : {"SELECT * FROM files ORDER BY id", "SELECT * FROM sessions ORDER BY id",
                                "SELECT * FROM events ORDER BY agent, key", "SELECT * FROM quota ORDER BY agent, account"}) {
            for (auto& r : rows(db, sql)) all.push_back(std::move(r));
            all.push_back({"--"});
        }
        return all;
    };

    ASSERT_EQ(store.apply(storedC), 2);
    for (const auto& file : files) store.apply(file);

    const std::string batchedPath = freshDatabasePath("store-writes-batch");
    UsageStore batched(batchedPath);
    // The second database starts from the same stored c before taking the batch.
    ASSERT_EQ(batched.apply(storedC), 2);
    {
        UsageStore::Batch batch(batched);
        for (const auto& file : files) EXPECT_TRUE(batch.add(file));
        EXPECT_TRUE(batch.commit());
    }
    // Row for row the same, ids included, as the four applies in order.
    EXPECT_EQ(dump(batchedPath), dump(path));
    // Traced: key 5 starts as a's unknown (2, 4), moves to b's earlier T0 - 1 with model m2 and
    // tied counters, then c's later (1, 9) with more output takes the counters, so b with input 1;
    // key 7 moves from c to a's earlier T0 - 100 keeping c's larger counters, so replacing c
    // spares it; key 1's counters tie and it moves to e's earliest T0 - 9.
    EXPECT_EQ(rows(batchedPath, "SELECT e.key, f.path, e.input FROM events e JOIN files f ON f.id = e.file_id ORDER BY e.key"),
              (Rows{{"1", "/logs/e.jsonl", "1"}, {"5", "/logs/b.jsonl", "1"}, {"7", "/logs/a.jsonl", "3"},
                    {"8", "/logs/c.jsonl", "2"}, {"9", "/logs/e.jsonl", "1"}}));

    // A file whose events cannot be written is left out alone; the rest of its batch is stored.
    SQLiteDB(batchedPath).exec("CREATE TRIGGER fail_666 BEFORE INSERT ON events WHEN NEW.key = 666 BEGIN SELECT RAISE(ABORT, 'x'); END");
    {
        UsageStore::Batch batch(batched);
        // d holds key 666, whose insert the trigger aborts.
        EXPECT_TRUE(batch.add(result("/logs/d.jsonl", {ev(2, "sd", T0, "m", tokens(1, 1)), ev(666, "sd", T0, "m", tokens(1, 1))}, {}, true)));
        EXPECT_TRUE(batch.add(result("/logs/f.jsonl", {ev(3, "sf", T0, "m", tokens(1, 1))}, {}, true)));
        EXPECT_TRUE(batch.commit());
    }
    const auto known = batched.knownFiles();
    // d is left out whole, its key 2 included; f is stored, so only key 3 counts.
    EXPECT_EQ(known.count("/logs/d.jsonl"), 0u);
    EXPECT_EQ(known.count("/logs/f.jsonl"), 1u);
    EXPECT_EQ(rows(batchedPath, "SELECT count(*) FROM events WHERE key IN (2, 3, 666)"), (Rows{{"1"}}));
}

TEST_F(UsageStoreWrites, DeferredEventIndexesAreBuiltAgainByTheNextOpen) {
    // The events table is empty, so the event indexes are gone and true is returned.
    EXPECT_TRUE(store.deferEventIndexes());
    const char* indexes = "SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='events' AND sql IS NOT NULL ORDER BY name";
    EXPECT_EQ(rows(path, indexes), Rows{});
    { UsageStore reopened(path); }
    const Rows all{{"events_file"}, {"events_session"}, {"events_ts"}};
    EXPECT_EQ(rows(path, indexes), all);
    ASSERT_EQ(store.apply(result("/logs/a.jsonl", {ev(1, "s", T0, "m", tokens(1, 1))})), 1);
    EXPECT_FALSE(store.deferEventIndexes());  // only an empty events table loads without them
    EXPECT_EQ(rows(path, indexes), all);
}

TEST_F(UsageStoreWrites, AFirstLoadEndsWithTheLogCheckpointedAndEmptied) {
    ASSERT_TRUE(store.deferEventIndexes());
    for (int64_t key = 1; key <= 50; ++key) {
        ASSERT_EQ(store.apply(result("/logs/" + std::to_string(key) + ".jsonl", {ev(key, "s", T0, "m", tokens(1, 1))})), 1);
    }
    // The load left pages in the write-ahead log.
    EXPECT_GT(std::filesystem::file_size(path + "-wal"), 0u);
    store.buildEventIndexes();
    // Building the indexes checkpoints and empties the log to 0 bytes.
    EXPECT_EQ(std::filesystem::file_size(path + "-wal"), 0u);
    EXPECT_EQ(rows(path, "SELECT count(*) FROM events"), (Rows{{"50"}}));
}

TEST_F(UsageStoreWrites, IndexesThatDoNotFitReportTheReasonOfTheFailure) {
    ASSERT_TRUE(store.deferEventIndexes());
    for (int64_t key = 1; key <= 500; ++key) {
        ASSERT_EQ(store.apply(result("/logs/" + std::to_string(key) + ".jsonl", {ev(key, "s", T0, "m", tokens(1, 1))})), 1);
    }
    // The limit is the current page count, so building the indexes needs pages it can't get.
    store.setPageLimit(std::stoll(rows(path, "PRAGMA page_count").at(0).at(0)));  // a full disk
    // Doesn't throw; the failure is kept until takeWriteFailure returns it.
    store.buildEventIndexes();
    const std::optional<std::string> failure = store.takeWriteFailure();
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("database or disk is full"), std::string::npos) << *failure;
    // The loaded events stay.
    EXPECT_EQ(rows(path, "SELECT count(*) FROM events"), (Rows{{"500"}}));
}

TEST_F(UsageStoreWrites, SessionIdsAreNeverReusedFromAnEarlierCall) {
    // another store on the same file resets it and gives the old row id to another session
    ASSERT_EQ(store.apply(result("/logs/a.jsonl", {ev(1, "mine", T0, "m", tokens(1, 1))})), 1);
    {
        UsageStore other(path);
        other.reset();
        ASSERT_EQ(other.apply(result("/logs/b.jsonl", {ev(2, "theirs", T0, "m", tokens(1, 1))})), 1);
    }
    // The store's second apply of mine must find the session again: reusing the id from the
    // earlier call would join key 3 to theirs. Key 1 went with the reset.
    ASSERT_EQ(store.apply(result("/logs/a.jsonl", {ev(3, "mine", T0, "m", tokens(1, 1))})), 1);
    EXPECT_EQ(rows(path, "SELECT e.key, s.sid FROM events e JOIN sessions s ON s.id = e.session_id ORDER BY e.key"),
              (Rows{{"2", "theirs"}, {"3", "mine"}}));
}

TEST_F(UsageStoreWrites, ApplyGivesUpWhenAnotherWriterHoldsTheLock) {
    ASSERT_EQ(store.apply(result("/logs/a.jsonl", {ev(1, "s", T0, "m", tokens(1, 1))})), 1);
    const Rows before = everything();
    SQLiteDB other(path);
    other.exec("BEGIN IMMEDIATE");
    EXPECT_EQ(store.apply(result("/logs/b.jsonl", {ev(2, "s", T0, "m", tokens(1, 1))})), 0);  // after the busy timeout
    other.exec("ROLLBACK");
    // The refused apply changed nothing.
    EXPECT_EQ(everything(), before);
    // Once the lock is gone the same result goes in.
    EXPECT_EQ(store.apply(result("/logs/b.jsonl", {ev(2, "s", T0, "m", tokens(1, 1))})), 1);
}

TEST_F(UsageStoreWrites, SetTitlesFoldsAndRanksTitlesOfExistingSessions) {
    SessionPatch high = patch("high");
    high.title = "Custom";
    high.titleRank = 3;
    ASSERT_EQ(store.apply(result("/logs/a.jsonl", {ev(1, "plain", T0, "m", tokens(1, 1)), ev(2, "blank", T0, "m", tokens(1, 1))}, {high})), 2);
    // A codex session also named plain, which the claude titles must not touch.
    ASSERT_EQ(store.apply(result("/logs/c.jsonl", {ev(3, "plain", T0, "m", tokens(1, 1))}, {}, false, Agent::codex)), 1);

    // At rank 2: plain's title is trimmed and its inner whitespace folded to single spaces; high
    // keeps its rank 3 Custom; absent and high-empty have no row and get none; blank's spaces fold
    // to an empty title.
    store.setTitles(Agent::claude,
                    {{"plain", "  Fix the\n build  "}, {"high", "Lower rank"}, {"absent", "No row"}, {"blank", "   "},
                     {"high-empty", ""}},
                    2);
    EXPECT_EQ(rows(path, "SELECT agent, sid, title, title_rank FROM sessions ORDER BY agent, sid"),
              (Rows{{"1", "blank", "", "2"}, {"1", "high", "Custom", "3"}, {"1", "plain", "Fix the build", "2"},
                    {"2", "plain", "NULL", "-1"}}));

    // At rank 3: an empty title doesn't replace plain's; high's equal rank lets the 100-character
    // title in, cut to 72 characters and an ellipsis.
    store.setTitles(Agent::claude, {{"plain", ""}, {"high", std::string(100, 'x')}}, 3);
    EXPECT_EQ(rows(path, "SELECT title FROM sessions WHERE sid='plain' AND agent=1"), (Rows{{"Fix the build"}}));
    EXPECT_EQ(rows(path, "SELECT title FROM sessions WHERE sid='high'"), (Rows{{std::string(72, 'x') + "…"}}));
}

TEST_F(UsageStoreWrites, KnownFilesAndCodexParents) {
    SessionPatch child = patch("child");
    child.parent = "root";
    SessionPatch claudeChild = patch("claude-child");
    claudeChild.parent = "root";
    FileScanResult codex = result("/logs/rollout.jsonl", {}, {child, patch("root")}, false, Agent::codex);
    codex.state = "{}";
    codex.newOffset = 77;
    store.apply(codex);
    store.apply(result("/logs/claude.jsonl", {}, {claudeChild}));
    // Only codex sessions with a parent count: the claude child with the same parent and the
    // parentless root are left out.
    EXPECT_EQ(store.codexParents(), (std::map<std::string, std::string>{{"child", "root"}}));
    const auto files = store.knownFiles();
    ASSERT_EQ(files.size(), 2u);
    // state comes back as stored, and absent for the claude file.
    EXPECT_EQ(files.at("/logs/rollout.jsonl").state, "{}");
    EXPECT_EQ(files.at("/logs/rollout.jsonl").offset, 77);
    EXPECT_EQ(files.at("/logs/claude.jsonl").state, std::nullopt);
}

TEST_F(UsageStoreWrites, ParallelCallersAreServedOneAtATime) {
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            for (int f = 0; f < 25; ++f) {
                // Keys and file names are distinct across the four workers, sessions one per
                // worker.
                const int64_t key = w * 1000 + f;
                std::string file = "/logs/", sid = "s";
                file += std::to_string(key);
                sid += std::to_string(w);
                store.apply(result(file, {ev(key, sid, T0, "m", tokens(1, 1))}));
                // Reads interleave with the other workers' writes.
                store.knownFiles();
            }
        });
    }
    for (auto& t : workers) t.join();
    // 4 workers times 25 files: 100 events in 100 files and 4 sessions.
    EXPECT_EQ(rows(path, "SELECT count(*), count(DISTINCT file_id), count(DISTINCT session_id) FROM events"), (Rows{{"100", "100", "4"}}));
}
