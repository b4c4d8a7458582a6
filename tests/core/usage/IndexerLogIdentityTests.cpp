// What the indexer makes of a log whose read part changed, and of a log stored under several spellings.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TolvaneCore/base/SQLite.hpp"
#include "TolvaneCore/usage/ClaudeScanner.hpp"
#include "TolvaneCore/usage/Indexer.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"
#include "tests/core/TestFiles.hpp"

using namespace tolvane;
using namespace tolvane::testing_files;
namespace fs = std::filesystem;

namespace {

// A fixed modification time well in the past; later writes are dated longAgo + 100 or + 200, so a
// rewrite always changes the time the indexer compares, even when the size stays the same.
constexpr double longAgo = 1'700'000'000.0;

// Builds one assistant line carrying `input` input tokens and always 1 output token; the message
// id keeps calls apart, so two different ids make two events.
std::string claudeCall(const std::string& messageID, int input) {
    return std::string(R"({"type":"assistant","sessionId":"s","message":{"id":")") + messageID +
           R"(","model":"claude-x","role":"assistant","usage":{"input_tokens":)" + std::to_string(input) +
           R"(,"output_tokens":1}},"timestamp":"2025-01-31T10:00:00Z"})" + "\n";
}

/// `count` calls named prefix1, prefix2, ... with inputs first, first + 1, ...
std::string claudeCalls(const std::string& prefix, int count, int first) {
    std::string text;
    // Names run from 1, so claudeCalls("m", 3, 10) gives m1, m2, m3 with inputs 10, 11, 12,
    // summing to 33.
    for (int i = 0; i < count; ++i) text += claudeCall(prefix + std::to_string(i + 1), first + i);
    return text;
}

/// A line that carries no usage, to make a log longer than the fingerprint's blocks.
std::string filler(size_t bytes) { return R"({"type":"user","text":")" + std::string(bytes, 'f') + "\"}\n"; }

// Two lines that open a Codex session: its id and working directory, then the model of the turn;
// the calls written after them carry the usage.
std::string codexHeader(const std::string& id) {
    return R"({"timestamp":"2025-01-31T10:00:00Z","type":"session_meta","payload":{"id":")" + id +
           R"(","cwd":"/work/app"}})" "\n"
           R"({"timestamp":"2025-01-31T10:00:01Z","type":"turn_context","payload":{"model":"gpt-x"}})" "\n";
}

// `total` is the session's running input total, not one call's input: totals 100 then 150 stand
// for calls of 100 and 50.
std::string codexCall(int total) {
    return R"({"timestamp":"2025-01-31T10:00:02Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":)" +
           std::to_string(total) + R"(,"output_tokens":1}}}})" + "\n";
}

int64_t fileSize(const std::string& path) {
    struct stat st {};
    // Gives -1 when the file cannot be stat'ed, a size no real log has.
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

/// One value of a query, read through a connection of its own.
std::string query(const std::string& database, const std::string& sql) {
    SQLiteDB db(database);
    Statement st = db.prepare(sql);
    std::string out;
    // Only the first column of the first row is read; no row or a NULL value gives an empty
    // string.
    if (sqlite3_step(st.stmt()) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(st.stmt(), 0);
        if (text != nullptr) out = reinterpret_cast<const char*>(text);
    }
    return out;
}

/// Writes a log dated `mtime`.
void put(const std::string& path, const std::string& text, double mtime) {
    // The time is set after writing, since the write itself moves the modification time to now.
    writeFile(path, text);
    setMTime(path, mtime);
}

}  // namespace

TEST(IndexerReadPart, AGrownLogResumesOnlyWhileWhatWasReadIsStillThere) {
    const std::string pad = filler(9000);  // longer than both blocks of the fingerprint together
    // Each case writes `before`, indexes it, then writes `after` under a later time and indexes
    // again.
    struct Case {
        const char* name;
        std::string before, after;
        const char* events;  // count and input sum of the file's stored events after the second run
        bool resumed;        // the second run read only the new bytes
    };
    // Worked sums: appended 10+11+12+100 = 133; rewritten longer n1..n12 give 100..111 = 1266 and
    // drop the m calls; same length swaps m1 (10) for m2 (20), two lines equally long; the last
    // two end at 19+11+12 = 42 and 10+18+12 = 40, the first changing only the opening call, the
    // second only the call that ended at the old read position.
    const std::vector<Case> cases = {
        {"appended", claudeCalls("m", 3, 10), claudeCalls("m", 3, 10) + claudeCall("n1", 100), "4|133", true},
        {"rewritten longer", claudeCalls("m", 3, 10), claudeCalls("n", 12, 100), "12|1266", false},
        {"rewritten at the same length", claudeCall("m1", 10), claudeCall("m2", 20), "1|20", false},
        {"rewritten at its start only, then appended", claudeCall("m1", 10) + pad + claudeCall("m2", 11),
         claudeCall("m9", 19) + pad + claudeCall("m2", 11) + claudeCall("m3", 12), "3|42", false},
        {"rewritten before its read position only, then appended", claudeCall("m1", 10) + pad + claudeCall("m2", 11),
         claudeCall("m1", 10) + pad + claudeCall("m8", 18) + claudeCall("m3", 12), "3|40", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a directory of its own, named by its position in `cases`, so no ledger
        // carries over from one case to the next.
        const std::string root = freshDir() + "/" + std::to_string(&c - cases.data());
        const Locations loc = Locations::sandbox(root);
        const std::string log = loc.claudeDir + "/projects/-work-app/c1.jsonl";
        UsageStore store(loc.databasePath());
        Indexer indexer(store, loc);
        put(log, c.before, longAgo);
        ASSERT_TRUE(indexer.run());
        // Dated 100 seconds later, so the log counts as changed even where its size is not.
        put(log, c.after, longAgo + 100);
        const auto summary = indexer.run();
        ASSERT_TRUE(summary);
        // When resumed, only the bytes past the old end are read, e.g. the n1 line in the appended
        // case; otherwise the whole file is read again.
        EXPECT_EQ(summary->bytesScanned,
                  c.resumed ? fileSize(log) - static_cast<int64_t>(c.before.size()) : fileSize(log));
        EXPECT_EQ(query(loc.databasePath(), "SELECT count(*) || '|' || sum(input) FROM events"), c.events);
        // Either way the stored read position ends at the file's full size.
        EXPECT_EQ(store.knownFiles()[log].offset, fileSize(log));
        // Unchanged since: nothing is read again.
        EXPECT_EQ(indexer.run()->filesScanned, 0);
    }
}

TEST(IndexerReadPart, ACodexLogRewrittenInPlaceIsReadAgainWithoutItsSavedState) {
    const std::string root = freshDir();
    const Locations loc = Locations::sandbox(root);
    const std::string log = loc.codexHome + "/sessions/2025/01/31/rollout-2025-01-31T10-00-00-x1.jsonl";
    UsageStore store(loc.databasePath());
    Indexer indexer(store, loc);
    // Totals 100 then 150 make calls of 100 and 50, hence 2|150 below.
    put(log, codexHeader("x1") + codexCall(100) + codexCall(150), longAgo);
    ASSERT_TRUE(indexer.run());
    ASSERT_EQ(query(loc.databasePath(), "SELECT count(*) || '|' || sum(input) FROM events"), "2|150");
    // The same session written again from a fresh start: its running totals start over.
    put(log, codexHeader("x1") + codexCall(30) + codexCall(70) + codexCall(120), longAgo + 100);
    // The new totals 30, 70, 120 make calls of 30, 40 and 50, summing to 120; the count of 3 shows
    // the earlier two events are gone rather than kept beside them.
    ASSERT_TRUE(indexer.run());
    EXPECT_EQ(query(loc.databasePath(), "SELECT count(*) || '|' || sum(input) FROM events"), "3|120");
}

TEST(IndexerReadPart, ALedgerWithoutFingerprintsGainsThemWithoutReadingItsLogsAgain) {
    const std::string root = freshDir();
    const Locations loc = Locations::sandbox(root);
    const std::string claudeLog = loc.claudeDir + "/projects/-work-app/c1.jsonl";
    const std::string codexLog = loc.codexHome + "/sessions/2025/01/31/rollout-2025-01-31T10-00-00-x1.jsonl";
    const std::string archive = loc.codexHome + "/sessions/2025/01/31/rollout-2025-01-30T10-00-00-x2.jsonl.zst";
    put(claudeLog, claudeCalls("m", 3, 10), longAgo);
    put(codexLog, codexHeader("x1") + codexCall(100), longAgo);
    // The archive is a zstd-compressed log, the third file the first run reads.
    put(archive, zstdFrame(codexHeader("x2") + codexCall(70)), longAgo);
    {
        UsageStore store(loc.databasePath());
        Indexer indexer(store, loc);
        ASSERT_EQ(indexer.run()->filesScanned, 3);
    }
    // The ledger as it was written before fingerprints were kept.
    SQLiteDB(loc.databasePath()).exec("ALTER TABLE files DROP COLUMN fingerprint");
    {
        UsageStore reader(loc.databasePath(), StoreAccess::read);
        // The read-only store still counts all three files once the fingerprint column is gone.
        EXPECT_EQ(reader.stats().files, 3);
    }
    UsageStore store(loc.databasePath());
    Indexer indexer(store, loc);
    const auto summary = indexer.run();
    ASSERT_TRUE(summary);
    // The fingerprints are added without any log being scanned.
    EXPECT_EQ(summary->filesScanned, 0);
    // The compressed archive gets no fingerprint; only the two plain logs are listed.
    EXPECT_EQ(query(loc.databasePath(), "SELECT group_concat(path, ',') FROM files WHERE fingerprint IS NOT NULL"
                                        " ORDER BY path"),
              claudeLog + "," + codexLog);
    // From here on a grown log resumes, and a rewritten one is read again.
    const int64_t before = fileSize(claudeLog);
    appendFile(claudeLog, claudeCall("m4", 13));
    setMTime(claudeLog, longAgo + 100);
    // With its fingerprint in place, the grown log resumes: only the m4 line is read.
    EXPECT_EQ(indexer.run()->bytesScanned, fileSize(claudeLog) - before);
    put(claudeLog, claudeCalls("n", 6, 100), longAgo + 200);
    // Rewritten with six new calls, the log is read whole.
    EXPECT_EQ(indexer.run()->bytesScanned, fileSize(claudeLog));
    // n1..n6 with inputs 100..105 sum to 615, and the count of 6 shows the four m calls are gone;
    // agent=1 leaves out the two Codex events.
    EXPECT_EQ(query(loc.databasePath(), "SELECT count(*) || '|' || sum(input) FROM events WHERE agent=1"), "6|615");
}

TEST(IndexerLogPaths, ALogStoredUnderSeveralSpellingsBecomesOneRowWithEveryEventOnce) {
    const std::string scratch = freshDir();
    const std::string root = scratch + "/tree";
    const Locations loc = Locations::sandbox(root);
    const std::string log = loc.claudeDir + "/projects/-work-app/c1.jsonl";
    const std::string other = loc.claudeDir + "/projects/-work-app/c2.jsonl";
    fs::create_directories(scratch + "/links");
    // A directory link to the tree gives a second spelling of every path in it.
    fs::create_directory_symlink(root, scratch + "/links/tree");
    const std::string viaLink = scratch + "/links/tree/.claude/projects/-work-app/c1.jsonl";
    // A third spelling, through ".." and "." steps, naming the same file.
    const std::string withDots = scratch + "/links/../tree/./.claude/projects/-work-app/c1.jsonl";

    // As earlier versions stored it: the log read through one spelling, then grown and read whole
    // through another (its first calls stayed with the first row, the new one went to the second).
    put(log, claudeCalls("m", 2, 10), longAgo);
    put(other, claudeCall("o1", 50), longAgo);
    {
        UsageStore store(loc.databasePath());
        // Stores m1 and m2 under the link spelling through a hand-built task, without the indexer.
        FileTask first{viaLink, Agent::claude, fileSize(log), longAgo, 0, std::nullopt};
        ASSERT_EQ(store.apply(ClaudeScanner::scan(first)), 2);
        put(log, claudeCalls("m", 3, 10), longAgo + 100);
        FileTask second{withDots, Agent::claude, fileSize(log), longAgo + 100, 0, std::nullopt};
        // The whole grown log under the dotted spelling: apply reports 3, yet the totals below
        // show that only m3 adds a new event, since m1 and m2 already sit under the first row.
        ASSERT_EQ(store.apply(ClaudeScanner::scan(second)), 3);
        FileTask third{other, Agent::claude, fileSize(other), longAgo, 0, std::nullopt};
        ASSERT_EQ(store.apply(ClaudeScanner::scan(third)), 1);
    }
    const std::string database = loc.databasePath();
    ASSERT_EQ(query(database, "SELECT count(*) FROM files"), "3");
    // 10 + 11 + 12 from the m calls plus 50 from o1 make 83, over four events and three rows.
    ASSERT_EQ(query(database, "SELECT count(*) || '|' || sum(input) FROM events"), "4|83");

    UsageStore store(database);
    Indexer indexer(store, loc);
    auto summary = indexer.run();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->filesScanned, 0);  // the row of the later spelling has the file's size and time
    EXPECT_EQ(query(database, "SELECT group_concat(path, ',') FROM (SELECT path FROM files ORDER BY path)"),
              log + "," + other);
    EXPECT_EQ(query(database, "SELECT count(*) || '|' || sum(input) FROM events"), "4|83");
    // All three m events now belong to that one row.
    EXPECT_EQ(query(database, "SELECT count(*) FROM events e JOIN files f ON f.id=e.file_id WHERE f.path='" + log + "'"),
              "3");
    EXPECT_EQ(store.stats().files, 2);

    // The one row goes on from the read position it kept.
    const int64_t before = fileSize(log);
    // Appends m4 and dates the log later still, so the merged row must resume from its kept read
    // position.
    appendFile(log, claudeCall("m4", 13));
    setMTime(log, longAgo + 200);
    summary = indexer.run();
    EXPECT_EQ(summary->bytesScanned, fileSize(log) - before);
    // m4 adds 13: 83 + 13 = 96 over five events, and no row is added.
    EXPECT_EQ(query(database, "SELECT count(*) || '|' || sum(input) FROM events"), "5|96");
    EXPECT_EQ(query(database, "SELECT count(*) FROM files"), "2");
}

TEST(IndexerLogPaths, TheSameTreeUnderAnotherSpellingAddsNoRow) {
    const std::string scratch = freshDir();
    const std::string root = scratch + "/tree";
    fs::create_directories(scratch + "/links");
    fs::create_directory_symlink(root, scratch + "/links/tree");
    // The database lies outside the tree, so every spelling below shares the one store.
    const std::string database = scratch + "/usage.sqlite";
    put(root + "/.claude/projects/-work-app/c1.jsonl", claudeCalls("m", 2, 10), longAgo);
    put(root + "/.codex/sessions/2025/01/31/rollout-2025-01-31T10-00-00-x1.jsonl", codexHeader("x1") + codexCall(100),
        longAgo);
    UsageStore store(database);
    // The tree named four ways: directly, through the link, through ".." and ".", and with a
    // trailing slash.
    for (const std::string& spelling : {root, scratch + "/links/tree", scratch + "/links/../tree/.", root + "/"}) {
        SCOPED_TRACE(spelling);
        Locations loc = Locations::sandbox(spelling);
        Indexer indexer(store, loc);
        const auto summary = indexer.run();
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->filesSeen, 2);
        // Only the first spelling reads the logs; each later one finds them already stored under
        // the same two rows.
        EXPECT_EQ(summary->filesScanned, spelling == root ? 2 : 0);
        EXPECT_EQ(store.stats().files, 2);
    }
}
