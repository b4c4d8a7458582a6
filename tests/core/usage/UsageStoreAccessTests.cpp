// Who may change the ledger's file: read access never does, and an open for writing leaves the
// repair of a cut-short first index to the run that indexes the file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "TolvaneCore/platform/FileLock.hpp"
#include "tests/core/UsageStoreTestSupport.hpp"

using namespace tolvane;
using namespace tolvane::store_testing;
using namespace tolvane::temp_files;

namespace {

const std::string eventIndexesSQL =
    "SELECT count(*) FROM sqlite_master WHERE type='index' AND tbl_name='events' AND sql IS NOT NULL";

/// A ledger as a first index leaves it part-way: two events stored, their indexes not built yet;
/// `store` is the loader's.
struct CutShort {
    std::string path;
    std::unique_ptr<UsageStore> store;

    explicit CutShort(const std::string& name) : path(freshDatabasePath(name)), store(std::make_unique<UsageStore>(path)) {
        EXPECT_TRUE(store->deferEventIndexes());
        EXPECT_EQ(store->apply(result("/logs/a.jsonl", {ev(1, "s1", 1700000000, "m", tokens(1, 2)),
                                                         ev(2, "s1", 1700000100, "m", tokens(3, 4))})),
                  2);
    }
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Less than the busy timeout that waiting for the other connection would take, and far more than an
/// open and a query take on a loaded machine.
constexpr double withoutWaiting = SQLiteDB::busyTimeoutMilliseconds / 2000.0;

}  // namespace

TEST(UsageStoreReadAccess, NeverCreatesAFileOrFolder) {
    const std::string folder = freshFolder("store-read-missing");
    const std::string path = folder + "/data/usage.sqlite";
    try {
        UsageStore store(path, StoreAccess::read);
        ADD_FAILURE() << "opened a missing file";
    } catch (const SQLiteError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "/data"));
}

TEST(UsageStoreReadAccess, AnswersFromWhatIsCommittedWithoutWaitingOrRepairing) {
    const CutShort loader("store-read-busy");
    const std::string& path = loader.path;
    // Another process is in the middle of a transaction of the first index.
    SQLiteDB writer(path);
    writer.exec("BEGIN IMMEDIATE; INSERT INTO events VALUES(1,3,1,1,1700000200,20231114,'m',100,100,0,0,0,0)");

    const auto start = std::chrono::steady_clock::now();
    UsageStore reader(path, StoreAccess::read);
    const UsageRow all = reader.totals(UsageFilter{}, PriceCatalog());
    EXPECT_LT(secondsSince(start), withoutWaiting);
    EXPECT_EQ(all.calls, 2);
    EXPECT_EQ(all.tokens.input, 4);
    EXPECT_EQ(reader.stats().events, 2);
    writer.exec("COMMIT");
    EXPECT_EQ(reader.stats().events, 3);
    EXPECT_EQ(rows(path, eventIndexesSQL), (Rows{{"0"}}));
}

TEST(UsageStoreWriteAccess, RepairsMissingIndexesOnlyWhenNobodyIndexesTheFile) {
    struct Case {
        const char* what;
        bool indexing;
        const char* indexes;
    };
    const Case cases[] = {{"another run indexes the file", true, "0"}, {"nobody indexes the file", false, "3"}};
    for (const Case& c : cases) {
        CutShort loader("store-write-repair");
        const std::string& path = loader.path;
        const FileLock otherRun = c.indexing ? loader.store->lockForIndexing() : FileLock();
        // The other run holds the write lock for a transaction of its own as well.
        SQLiteDB writer(path);
        if (c.indexing) writer.exec("BEGIN IMMEDIATE");

        const auto start = std::chrono::steady_clock::now();
        UsageStore store(path);
        EXPECT_LT(secondsSince(start), withoutWaiting) << c.what;
        EXPECT_EQ(store.stats().events, 2) << c.what;
        if (c.indexing) writer.exec("COMMIT");
        EXPECT_EQ(rows(path, eventIndexesSQL), (Rows{{c.indexes}})) << c.what;
    }
}
