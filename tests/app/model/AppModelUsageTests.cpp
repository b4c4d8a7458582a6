/*
 * Exercises the app model's reload and rescan paths end to end, over StartedModel's demo sandbox
 * or a folder the test writes itself, under the fake world's fixed clock. Each test notes the
 * reload and live generation counters and triggers a range change or a rescan. It then lets the
 * background work finish through settle or waitUntil and checks which results were applied and
 * which signals fired, and how often.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/app/model/ModelSandbox.hpp"

namespace tolvane {
namespace {

using namespace model_testing;

TEST(AppModelReload, ASupersededResultIsDropped) {
    StartedModel m;
    AppModel& model = *m.model;
    std::vector<bool> loadingAtSnapshot;
    // Records loading() each time a snapshot is applied, so the vector's length counts applied
    // results and its values show whether loading was still set when a result landed.
    QObject::connect(&model, &AppModel::snapshotChanged, [&] { loadingAtSnapshot.push_back(model.loading()); });
    const int64_t start = model.reloadGeneration();
    model.setRange(TimeRange::month);
    model.setRange(TimeRange::today);
    EXPECT_EQ(model.reloadGeneration(), start + 2);
    EXPECT_TRUE(model.loading());
    m.settle();
    EXPECT_EQ(loadingAtSnapshot, std::vector<bool>{true});  // one result applied, loading cleared after it
    EXPECT_FALSE(model.loading());
    // The today range covers one day, giving one point for each of the three tools.
    EXPECT_EQ(model.snapshot().daily.size(), 3u);  // the second range's
}

TEST(AppModelRescan, APassWithoutNewFilesRereadsOnlyTheStatistics) {
    StartedModel m;
    AppModel& model = *m.model;
    int statsSignals = 0, summaries = 0;
    QObject::connect(&model, &AppModel::statsChanged, [&] { ++statsSignals; });
    QObject::connect(&model, &AppModel::lastSummaryChanged, [&] { ++summaries; });
    const int64_t reloads = model.reloadGeneration();
    const int64_t lives = model.liveGeneration();
    const auto indexedBefore = model.stats().lastIndexed;
    // A plain rescan that finds no new files leaves the reload generation alone and only refreshes
    // the live figures and the statistics, as the counts below check.
    model.rescan(false);
    EXPECT_TRUE(model.indexing());
    model.rescan(false);  // a second pass while one runs does nothing
    m.settle();
    EXPECT_EQ(model.reloadGeneration(), reloads);
    EXPECT_EQ(model.liveGeneration(), lives + 1);
    EXPECT_EQ(summaries, 1);
    ASSERT_TRUE(model.lastSummary());
    EXPECT_EQ(model.lastSummary()->filesScanned, 0);
    EXPECT_EQ(statsSignals, 1);
    EXPECT_GT(model.stats().lastIndexed, indexedBefore);
}

TEST(AppModelRescan, ARebuildReloadsEvenWithoutFiles) {
    FakeWorld world;
    const std::string root = testing_files::freshDir() + "/empty";
    AppModel model(sandboxOptions(root), world.services());
    model.start();
    // Even in an empty folder, start-up runs one reload and one live refresh, and both must finish
    // before the rebuild is tried.
    EXPECT_TRUE(waitUntil([&] { return model.liveGeneration() == 1 && !model.loading(); }));
    EXPECT_EQ(model.reloadGeneration(), 1);  // start-up's own reload; the pass read nothing
    EXPECT_EQ(model.snapshot().daily.size(), 7u * 3);
    // A rebuild reloads even though it read nothing, unlike the plain pass of the previous test.
    model.rescan(true);
    EXPECT_TRUE(waitUntil([&] { return model.liveGeneration() == 2 && !model.loading(); }));
    EXPECT_EQ(model.reloadGeneration(), 2);
}

// 40 new Claude Code logs: progress is published for every 16th file and the last, then cleared; the
// pass's end reloads the figures.
TEST(AppModelRescan, ProgressOfAFortyFilePass) {
    FakeWorld world;
    const std::string root = testing_files::freshDir() + "/sandbox";
    // Ten minutes ago, but never yesterday when the test runs shortly after midnight.
    const TimeZone zone = TimeZone::current();
    const double midnight = FastTime::date(FastTime::dayKey(world.now, zone), zone);
    // For example, at 00:04 local time, now - 600 is 23:54 of the day before while the midpoint
    // with midnight is 00:02, so max keeps the call on today.
    const double at = std::max(world.now - 600, (midnight + world.now) / 2);
    // Each file carries its own message id, uuid, request id and session id, and the totals below
    // expect all 40 calls.
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        testing_files::writeFile(
            root + "/.claude/projects/-p/s" + n + ".jsonl",
            R"({"message":{"model":"claude-sonnet-4-5","id":"m)" + n +
                R"(","type":"message","role":"assistant","usage":{"input_tokens":100,"output_tokens":10}},)"
                R"("type":"assistant","uuid":"u)" + n + R"(","requestId":"r)" + n + R"(","timestamp":")" +
                cli::DemoSeed::isoTimestamp(at) + R"(","cwd":"/p","sessionId":"s)" + n + "\"}\n");
    }
    AppModel model(sandboxOptions(root), world.services());
    std::vector<int64_t> done;
    // A cleared progress is skipped, so done holds only the counts that were published.
    QObject::connect(&model, &AppModel::progressChanged, [&] {
        if (model.progress()) done.push_back(model.progress()->filesDone);
    });
    model.start();
    EXPECT_TRUE(waitUntil([&] { return model.liveGeneration() == 1 && !model.loading(); }));
    EXPECT_FALSE(model.progress());
    ASSERT_TRUE(model.lastSummary());
    EXPECT_EQ(model.lastSummary()->filesScanned, 40);
    ASSERT_FALSE(done.empty());
    for (int64_t d : done) EXPECT_TRUE(d == 40 || d % 16 == 0) << d;
    EXPECT_NE(std::find(done.begin(), done.end(), 40), done.end());
    EXPECT_NE(std::find(done.begin(), done.end(), 16), done.end());
    // One reload comes from start-up and one from the pass's end, since this pass read new files.
    EXPECT_EQ(model.reloadGeneration(), 2);
    EXPECT_EQ(model.snapshot().totals.calls, 40);
    EXPECT_EQ(model.today().byAgent.at(Agent::claude).calls, 40);
}

}  // namespace
}  // namespace tolvane
