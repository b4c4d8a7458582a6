/*
 * Tests of opening a usage store and of its meta and reset calls. A first open creates the parent
 * folder, the tables, the indexes and a write-ahead journal, and a reopen leaves them as they are;
 * a writer's open brings an older index layout up to date, while a reader answers from the file as
 * it stands. Files with a spoiled schema tag, another program's tables, or garbage are refused by
 * both access modes without a byte changing, and concurrent first opens from threads and from
 * processes are expected to all succeed. reset empties the four usage tables in one step or not at
 * all. Checks read rows through separate connections, so they see only what reached the file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "TolvaneCore/platform/FileSystem.hpp"
#include "TolvaneCore/prices/PriceCatalog.hpp"
#include "tests/core/UsageStoreTestSupport.hpp"

using namespace tolvane;
using namespace tolvane::store_testing;
using namespace tolvane::temp_files;

namespace {
// Every table and index outside SQLite's own, sorted by type then name so a whole list compares at
// once.
Rows schemaObjects(const std::string& path) {
    return rows(path, "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name");
}

/// A scan result that puts one row into each of the four usage tables.
FileScanResult oneRowEach() {
    FileScanResult r = result("/logs/a.jsonl", {ev(1, "s1", 1700000000, "m", tokens(1, 2))}, {patch("s1")});
    // An account on the snapshot makes apply write a quota row; the reset fault test needs a row
    // in all four tables.
    r.quota = QuotaSnapshot{};
    r.quota->account = "acct";
    return r;
}

// Sorted names of the folder's entries, to show that a refused open left no journal or other file
// behind.
std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

/// Opens a store on the path in `count` child processes that start together; their exit statuses
/// (0 opened at schema "3", 1 threw, which the child prints).
std::vector<int> openTogether(const std::string& path, int count) {
    // The pipe is the start gate: every child blocks in read until the parent closes the write
    // end.
    int gate[2];
    // Without a pipe nothing starts, and the empty list fails the caller's comparison with three
    // zeros.
    if (::pipe(gate) != 0) return {};
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate[1]);
            char byte;
            // Loops only on an error such as an interrupted call; end of file returns 0 and
            // releases the child.
            while (::read(gate[0], &byte, 1) < 0) {
            }
            // Stays 2 for an open that succeeded but found another schema tag.
            int status = 2;
            try {
                UsageStore store(path);
                status = store.meta("schema") == "3" ? 0 : 2;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "open failed: %s\n", e.what());
                status = 1;
            }
            ::_exit(status);
        }
        children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);  // every child reads end of file at once
    std::vector<int> statuses;
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child killed by a signal reports 128 plus its number, which can never equal the 0 of
        // success.
        statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    return statuses;
}
}  // namespace

TEST(UsageStoreOpen, CreatesFoldersTablesAndIndexesAndReopensUnchanged) {
    const std::string path = freshDatabasePath("store-open");
    {
        UsageStore store(path);
        EXPECT_EQ(store.path(), path);
        EXPECT_EQ(store.meta("schema"), "3");
        EXPECT_EQ(store.apply(result("/logs/a.jsonl", {ev(1, "s1", 1700000000, "m", tokens(1, 2))})), 1);
        // A meta key of the caller's, to show that reopening keeps it.
        store.setMeta("last_indexed", "1700000000.5");
    }
    struct stat st {};
    ASSERT_EQ(::stat(FileSystem::parentFolder(path).c_str(), &st), 0);
    // The missing parent folder is created with mode 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Sorted as schemaObjects sorts: indexes before tables, then by name.
    const Rows expected = {{"index", "events_file"}, {"index", "events_session"}, {"index", "events_ts"},
                           {"table", "events"},      {"table", "files"},          {"table", "meta"},
                           {"table", "quota"},       {"table", "rollup_day"},     {"table", "rollup_session"},
                           {"table", "rollup_session_total"}, {"table", "sessions"}};
    EXPECT_EQ(schemaObjects(path), expected);
    // The journal mode is kept in the file, so a fresh connection reads wal.
    EXPECT_EQ(rows(path, "PRAGMA journal_mode"), (Rows{{"wal"}}));

    // Opened after the first store closed; no object may be added or dropped.
    UsageStore again(path);
    EXPECT_EQ(schemaObjects(path), expected);
    EXPECT_EQ(again.knownFiles().size(), 1u);
    EXPECT_EQ(rows(path, "SELECT count(*) FROM events"), (Rows{{"1"}}));
    EXPECT_EQ(again.meta("last_indexed"), "1700000000.5");
}

TEST(UsageStoreOpen, AFileOfTheEarlierIndexLayoutIsBroughtUpToDateOnOpen) {
    const std::string path = freshDatabasePath("store-layout");
    UsageRow totals;
    std::vector<SessionRow> sessions;
    PriceCatalog prices;
    {
        UsageStore store(path);
        ASSERT_EQ(store.apply(result("/logs/a.jsonl", {ev(1, "s1", 1700000000, "m", tokens(1, 2)),
                                                       ev(2, "s2", 1700090000, "m", tokens(3, 4))})),
                  2);
        totals = store.totals({}, prices);
        sessions = store.sessions({}, prices);
    }
    // The time and session indexes of fewer columns, a day index, no whole-life session summary.
    SQLiteDB(path).exec(
        "DROP INDEX events_ts; CREATE INDEX events_ts ON events(ts);"
        "DROP INDEX events_session; CREATE INDEX events_session ON events(session_id);"
        "CREATE INDEX events_day ON events(day); DROP TABLE rollup_session_total;");
    {
        // A reader before the writer's repair answers from what the file holds.
        UsageStore reader(path, StoreAccess::read);
        // No upgrade happens here: the same answers come from the old indexes and without the
        // whole-life summary.
        EXPECT_EQ(reader.totals({}, prices), totals);
        EXPECT_EQ(reader.sessions({}, prices), sessions);
        EXPECT_EQ(reader.distinctSessions({}), 2);
        EXPECT_EQ(reader.stats().sessions, 2);
    }
    UsageStore store(path);
    // The writer's open rebuilds events_ts on 6 columns and events_session on 2, drops events_day
    // and refills rollup_session_total with one row for each of the 2 sessions.
    EXPECT_EQ(rows(path, "SELECT (SELECT count(*) FROM pragma_index_info('events_ts')),"
                         " (SELECT count(*) FROM pragma_index_info('events_session')),"
                         " (SELECT count(*) FROM sqlite_master WHERE name='events_day'),"
                         " (SELECT count(*) FROM rollup_session_total)"),
              (Rows{{"6", "2", "0", "2"}}));
    EXPECT_EQ(store.totals({}, prices), totals);
    EXPECT_EQ(store.sessions({}, prices), sessions);
}

TEST(UsageStoreOpen, OurTablesWithoutOurSchemaTagAreRefusedAndKeepTheirData) {
    // Each change keeps our tables but spoils the tag: another version, a trailing space, NULL, a
    // blob instead of text, or no row at all.
    const std::vector<std::string> changes = {
        "UPDATE meta SET v='2' WHERE k='schema'", "UPDATE meta SET v='3 ' WHERE k='schema'",
        "UPDATE meta SET v=NULL WHERE k='schema'", "UPDATE meta SET v=x'33' WHERE k='schema'",
        "DELETE FROM meta WHERE k='schema'"};
    for (const auto& change : changes) {
        const std::string path = freshDatabasePath("store-schema");
        {
            UsageStore store(path);
            ASSERT_EQ(store.apply(oneRowEach()), 1);
            store.setMeta("last_indexed", "123");
        }
        SQLiteDB(path).exec(change);
        // A byte snapshot of the file, so even a header write by either open is caught.
        const std::string before = readFile(path);
        for (const StoreAccess access : {StoreAccess::write, StoreAccess::read}) {
            EXPECT_THROW(UsageStore(path, access), SQLiteError) << change;
        }
        EXPECT_TRUE(readFile(path) == before) << change << ": the file changed";
        EXPECT_EQ(rows(path, "SELECT count(*) FROM events"), (Rows{{"1"}})) << change;
    }
}

TEST(UsageStoreOpen, BuildsInAnEmptyFileOrADatabaseWithoutTables) {
    for (const char* setup : {"", "PRAGMA user_version=7"}) {
        const std::string path = freshFolder("store-empty") + "/usage.sqlite";
        writeFile(path, "");
        if (*setup) SQLiteDB(path).exec(setup);
        UsageStore store(path);
        EXPECT_EQ(store.meta("schema"), "3") << setup;
        EXPECT_EQ(store.apply(result("/logs/a.jsonl", {ev(1, "s1", 1700000000, "m", tokens(1, 2))})), 1) << setup;
    }
}

TEST(UsageStoreOpen, RefusesADatabaseOfAnotherProgramAndLeavesItUntouched) {
    struct Case {
        const char* what;
        const char* sql;
    };
    // Each case lacks our meta table's shape or tag, or holds objects beyond ours; every one is
    // refused in both modes.
    const Case cases[] = {
        {"a table named events", "CREATE TABLE events(id INTEGER PRIMARY KEY, what TEXT); INSERT INTO events(what) VALUES('dentist')"},
        {"tables of its own", "CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES('buy milk')"},
        {"a view only", "CREATE VIEW answer AS SELECT 42"},
        {"a meta table of another shape", "CREATE TABLE meta(name TEXT, value TEXT); INSERT INTO meta VALUES('schema', '2')"},
        {"a meta table like ours without a schema",
         "CREATE TABLE meta(k TEXT PRIMARY KEY, v TEXT); INSERT INTO meta VALUES('owner', 'me');"
         "CREATE TABLE files(id INTEGER PRIMARY KEY, path TEXT); INSERT INTO files(path) VALUES('/home/me/a.txt')"},
        {"a write-ahead log of its own", "PRAGMA journal_mode=WAL; CREATE TABLE events(x); INSERT INTO events VALUES(1)"},
        {"a meta like ours holding an old-looking schema beside an events table of its own",
         "CREATE TABLE meta(k TEXT PRIMARY KEY, v TEXT); INSERT INTO meta VALUES('schema', '1');"
         "CREATE TABLE events(id INTEGER PRIMARY KEY, what TEXT); INSERT INTO events(what) VALUES('dentist')"},
        {"our schema tag beside a table of its own",
         "CREATE TABLE meta(k TEXT PRIMARY KEY, v TEXT); INSERT INTO meta VALUES('schema', '3');"
         "CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES('buy milk')"},
        {"our schema tag beside an index on a table of its own",
         "CREATE TABLE meta(k TEXT PRIMARY KEY, v TEXT); INSERT INTO meta VALUES('schema', '3');"
         "CREATE TABLE notes(t TEXT); CREATE INDEX notes_t ON notes(t)"},
    };
    for (const Case& c : cases) {
        const std::string folder = freshFolder("store-foreign");
        const std::string path = folder + "/mine.sqlite";
        SQLiteDB(path).exec(c.sql);
        const std::string before = readFile(path);
        // A nonempty file, so the byte comparison below means something.
        ASSERT_FALSE(before.empty()) << c.what;
        for (const StoreAccess access : {StoreAccess::write, StoreAccess::read}) {
            try {
                UsageStore store(path, access);
                ADD_FAILURE() << c.what << ": opened";
            } catch (const SQLiteError& e) {
                // The error message names the refused file's path.
                EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << c.what << ": " << e.what();
            }
        }
        EXPECT_TRUE(readFile(path) == before) << c.what << ": the file changed";
        // Nothing but the file remains: neither open left a log or shared-memory file.
        EXPECT_EQ(folderEntries(folder), (std::vector<std::string>{"mine.sqlite"})) << c.what;
    }
}

TEST(UsageStoreOpen, FirstOpensOnThreeConnectionsAtOnceAllSucceed) {
    const std::string folder = freshFolder("store-race-threads");
    // Each round uses a path in a new subfolder, so all three threads race a first open that also
    // creates the folder.
    for (int round = 0; round < 300; ++round) {
        const std::string path = folder + "/" + std::to_string(round) + "/usage.sqlite";
        std::atomic<int> started{0};
        std::vector<std::string> failures(3);
        std::vector<std::thread> openers;
        for (int i = 0; i < 3; ++i) {
            openers.emplace_back([&, i] {
                // Spins until all three threads have started, so their opens overlap as closely as
                // threads allow.
                for (++started; started < 3;) {
                }
                try {
                    UsageStore store(path);
                } catch (const std::exception& e) {
                    failures[i] = e.what();
                }
            });
        }
        for (auto& t : openers) t.join();
        // Three empty messages: no opener threw.
        EXPECT_EQ(failures, std::vector<std::string>(3)) << "round " << round;
    }
}

TEST(UsageStoreOpen, FirstOpensInThreeProcessesAtOnceAllSucceed) {
    const std::string folder = freshFolder("store-race");
    for (int round = 0; round < 30; ++round) {
        const std::string path = folder + "/" + std::to_string(round) + "/usage.sqlite";
        EXPECT_EQ(openTogether(path, 3), (std::vector<int>{0, 0, 0})) << "round " << round;
        // However the three raced, exactly one schema row exists and it reads 3.
        EXPECT_EQ(rows(path, "SELECT v FROM meta WHERE k='schema'"), (Rows{{"3"}})) << "round " << round;
    }
}

TEST(UsageStoreOpen, SwitchingToTheWriteAheadLogWaitsForAnotherWriter) {
    const std::string path = freshFolder("store-wal-wait") + "/usage.sqlite";
    SQLiteDB other(path);
    // Another connection takes the write lock and releases it after 300 ms; switching to the
    // write-ahead log needs that lock, so the open has to wait instead of failing.
    other.exec("BEGIN IMMEDIATE");
    std::thread release([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.exec("ROLLBACK");
    });
    try {
        UsageStore store(path);
        EXPECT_EQ(store.meta("schema"), "3");
    } catch (const SQLiteError& e) {
        ADD_FAILURE() << e.what();
    }
    release.join();
    EXPECT_EQ(rows(path, "PRAGMA journal_mode"), (Rows{{"wal"}}));
}

TEST(UsageStoreOpen, FailuresAreThrown) {
    const std::string root = freshFolder("store-open-fail");
    writeFile(root + "/file", "x");
    // A regular file stands where the parent folder must be made, so creating it throws
    // FileSystemError.
    EXPECT_THROW(UsageStore(root + "/file/usage.sqlite"), FileSystemError);
    std::filesystem::create_directories(root + "/folder.sqlite");
    // A folder at the database path itself.
    EXPECT_THROW(UsageStore(root + "/folder.sqlite"), SQLiteError);
    writeFile(root + "/garbage.sqlite", std::string(4096, 'g'));
    EXPECT_THROW(UsageStore(root + "/garbage.sqlite"), SQLiteError);
    // The refused garbage is left byte for byte.
    EXPECT_EQ(readFile(root + "/garbage.sqlite"), std::string(4096, 'g'));
}

TEST(UsageStoreOpen, BareNameNeedsNoFolder) {
    // A bare name has no parent folder to create.
    UsageStore store(":memory:");
    EXPECT_EQ(store.meta("schema"), "3");
    EXPECT_EQ(store.apply(result("/logs/a.jsonl", {ev(1, "s1", 1700000000, "m", tokens(1, 2))})), 1);
}

TEST(UsageStoreMeta, ReadsAndUpserts) {
    UsageStore store(":memory:");
    EXPECT_EQ(store.meta("last_indexed"), std::nullopt);
    store.setMeta("last_indexed", "1");
    store.setMeta("last_indexed", "2");
    EXPECT_EQ(store.meta("last_indexed"), "2");
    // An empty value reads back as an empty string, not as absent.
    store.setMeta("empty", "");
    EXPECT_EQ(store.meta("empty"), "");
}

TEST(UsageStoreReset, EmptiesTheUsageTablesKeepsMetaAndStartsFreshSessions) {
    const std::string path = freshDatabasePath("store-reset");
    UsageStore store(path);
    FileScanResult r = result("/logs/a.jsonl", {ev(1, "s1", 1700000000, "m", tokens(1, 2)), ev(2, "s2", 1700000000, "m", tokens(1, 2))});
    r.quota = QuotaSnapshot{};
    r.quota->account = "acct";
    ASSERT_EQ(store.apply(r), 2);
    store.setMeta("last_indexed", "9");
    store.reset();
    for (const char* table : {"files", "sessions", "events", "quota"}) {
        EXPECT_EQ(rows(path, std::string("SELECT count(*) FROM ") + table), (Rows{{"0"}})) << table;
    }
    // Meta survives reset, including the caller's own key.
    EXPECT_EQ(store.meta("last_indexed"), "9");
    EXPECT_EQ(store.meta("schema"), "3");
    EXPECT_TRUE(store.knownFiles().empty());

    ASSERT_EQ(store.apply(result("/logs/a.jsonl", {ev(3, "s2", 1700000000, "m", tokens(1, 2))})), 1);
    // s2 gets a new session row and key 3 joins it; the earlier events 1 and 2 are gone.
    EXPECT_EQ(rows(path, "SELECT e.key, s.sid FROM events e JOIN sessions s ON s.id = e.session_id"), (Rows{{"3", "s2"}}));
}

TEST(UsageStoreReset, AFailureOnTheWayDeletesNothing) {
    // Events gone while their files rows stay would make every later scan skip every log.
    for (const char* table : {"events", "sessions", "files", "quota"}) {
        const std::string path = freshDatabasePath("store-reset-fault");
        UsageStore store(path);
        ASSERT_EQ(store.apply(oneRowEach()), 1);
        const std::string counts = "SELECT (SELECT count(*) FROM events), (SELECT count(*) FROM sessions),"
                                   " (SELECT count(*) FROM files), (SELECT count(*) FROM quota)";
        // Each round makes deletes from one of the four tables abort, so a delete that failed
        // partway would show as mixed counts.
        SQLiteDB(path).exec(std::string("CREATE TRIGGER fault BEFORE DELETE ON ") + table +
                            " BEGIN SELECT RAISE(ABORT, 'fault'); END");
        // reset doesn't throw here; the counts show the whole delete was undone.
        store.reset();
        EXPECT_EQ(rows(path, counts), (Rows{{"1", "1", "1", "1"}})) << table;
        // The store's list of known files agrees with the file.
        EXPECT_EQ(store.knownFiles().size(), 1u) << table;

        SQLiteDB(path).exec("DROP TRIGGER fault");
        // With the trigger gone the same store empties all four tables.
        store.reset();
        EXPECT_EQ(rows(path, counts), (Rows{{"0", "0", "0", "0"}})) << table;
    }
}
