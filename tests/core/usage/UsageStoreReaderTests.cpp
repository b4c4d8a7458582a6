// A reader of its own beside the writer: read-only, never creating or repairing, always up to date;
// and queries that stop once their result is no longer wanted.
#include <gtest/gtest.h>

#include <filesystem>

#include "TolvaneCore/prices/PriceCatalog.hpp"
#include "tests/core/UsageStoreTestSupport.hpp"

using namespace tolvane;
using namespace tolvane::store_testing;

namespace {

constexpr double T0 = 1700000000;

TEST(UsageStoreReader, NeverCreatesAFileAndSeesEveryCommitOfTheWriter) {
    const std::string path = freshDatabasePath("reader");
    EXPECT_THROW(UsageStore(path, StoreAccess::read), Error);
    EXPECT_FALSE(std::filesystem::exists(path));

    UsageStore writer(path);
    UsageStore reader(path, StoreAccess::read);
    ASSERT_EQ(writer.apply(result("/logs/a.jsonl", {ev(1, "s", T0, "m", tokens(1, 2))})), 1);
    EXPECT_EQ(reader.stats().events, 1);
    EXPECT_EQ(reader.stats().events, 1);  // unchanged: answered from the last read
    ASSERT_EQ(writer.apply(result("/logs/b.jsonl", {ev(2, "s", T0 + 60, "m", tokens(1, 2))})), 1);
    EXPECT_EQ(reader.stats().events, 2);
    EXPECT_EQ(reader.totals({}, PriceCatalog()).calls, 2);

    // Its writes fail and change nothing.
    EXPECT_EQ(reader.apply(result("/logs/c.jsonl", {ev(3, "s", T0, "m", tokens(1, 2))})), 0);
    reader.keepRollupsFor({5});
    EXPECT_EQ(writer.stats().events, 2);
    EXPECT_EQ(writer.meta(UsageStore::rollupTiersKey), UsageStore::tiersText(PriceCatalog().tierThresholds()));
}

TEST(UsageStoreReader, AQueryStopsOnceItsResultIsNoLongerWanted) {
    const std::string path = freshDatabasePath("stop");
    UsageStore store(path);
    std::vector<UsageEvent> events;
    for (int i = 0; i < 5000; ++i) events.push_back(ev(i, "s" + std::to_string(i % 50), T0 + i, "m", tokens(1, 1)));
    ASSERT_EQ(store.apply(result("/logs/a.jsonl", events)), 5000);
    {
        const UsageStore::StopWhen stopped([] { return true; });
        EXPECT_LT(store.activity(0).size(), 5000u);
    }
    EXPECT_EQ(store.activity(0).size(), 5000u);  // the next query, without the condition, runs whole
}

}  // namespace
