#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "TolvaneCore/platform/FileSystem.hpp"
#include "tests/core/UsageStoreTestSupport.hpp"

using namespace tolvane;
using namespace tolvane::store_testing;
using namespace tolvane::temp_files;

namespace {
Rows schemaObjects(const std::string& path) {
    return rows(path, "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name");
}
}  // namespace

TEST(UsageStoreOpen, CreatesFoldersTablesAndIndexesAndReopensUnchanged) {
    const std::string path = freshDatabasePath("store-open");
    {
        UsageStore store(path);
        EXPECT_EQ(store.path(), path);
        EXPECT_EQ(store.meta("schema"), "3");
        EXPECT_EQ(store.apply(result("/logs/a.jsonl", {ev(1, "s1", 1700000000, "m", tokens(1, 2))})), 1);
        store.setMeta("last_indexed", "1700000000.5");
    }
    struct stat st {};
    ASSERT_EQ(::stat(FileSystem::parentFolder(path).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const Rows expected = {{"index", "events_day"}, {"index", "events_file"}, {"index", "events_session"},
                           {"index", "events_ts"},  {"table", "events"},      {"table", "files"},
                           {"table", "meta"},       {"table", "quota"},       {"table", "sessions"}};
    EXPECT_EQ(schemaObjects(path), expected);
    EXPECT_EQ(rows(path, "PRAGMA journal_mode"), (Rows{{"wal"}}));

    UsageStore again(path);
    EXPECT_EQ(schemaObjects(path), expected);
    EXPECT_EQ(again.knownFiles().size(), 1u);
    EXPECT_EQ(rows(path, "SELECT count(*) FROM events"), (Rows{{"1"}}));
    EXPECT_EQ(again.meta("last_indexed"), "1700000000.5");
}

TEST(UsageStoreOpen, AnyOtherSchemaDropsTheUsageDataButKeepsMeta) {
    const std::vector<std::string> changes = {
        "UPDATE meta SET v='2' WHERE k='schema'", "UPDATE meta SET v='3 ' WHERE k='schema'",
        "UPDATE meta SET v=NULL WHERE k='schema'", "DELETE FROM meta WHERE k='schema'"};
    for (const auto& change : changes) {
        const std::string path = freshDatabasePath("store-schema");
        {
            UsageStore store(path);
            FileScanResult r = result("/logs/a.jsonl", {ev(1, "s1", 1700000000, "m", tokens(1, 2))}, {patch("s1")});
            r.quota = QuotaSnapshot{};
            r.quota->account = "acct";
            ASSERT_EQ(store.apply(r), 1);
            store.setMeta("last_indexed", "123");
        }
        SQLiteDB(path).exec(change);
        UsageStore reopened(path);
        for (const char* table : {"files", "sessions", "events", "quota"}) {
            EXPECT_EQ(rows(path, std::string("SELECT count(*) FROM ") + table), (Rows{{"0"}})) << change << " " << table;
        }
        EXPECT_EQ(reopened.meta("last_indexed"), "123") << change;
        EXPECT_EQ(reopened.meta("schema"), "3") << change;
        EXPECT_EQ(reopened.apply(result("/logs/b.jsonl", {ev(2, "s2", 1700000000, "m", tokens(1, 2))})), 1) << change;
    }
}

TEST(UsageStoreOpen, FailuresAreThrown) {
    const std::string root = freshFolder("store-open-fail");
    writeFile(root + "/file", "x");
    EXPECT_THROW(UsageStore(root + "/file/usage.sqlite"), FileSystemError);
    std::filesystem::create_directories(root + "/folder.sqlite");
    EXPECT_THROW(UsageStore(root + "/folder.sqlite"), SQLiteError);
    writeFile(root + "/garbage.sqlite", std::string(4096, 'g'));
    EXPECT_THROW(UsageStore(root + "/garbage.sqlite"), SQLiteError);
    EXPECT_EQ(readFile(root + "/garbage.sqlite"), std::string(4096, 'g'));
}

TEST(UsageStoreOpen, BareNameNeedsNoFolder) {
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
    EXPECT_EQ(store.meta("last_indexed"), "9");
    EXPECT_EQ(store.meta("schema"), "3");
    EXPECT_TRUE(store.knownFiles().empty());

    ASSERT_EQ(store.apply(result("/logs/a.jsonl", {ev(3, "s2", 1700000000, "m", tokens(1, 2))})), 1);
    EXPECT_EQ(rows(path, "SELECT e.key, s.sid FROM events e JOIN sessions s ON s.id = e.session_id"), (Rows{{"3", "s2"}}));
}
