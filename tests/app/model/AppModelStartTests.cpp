#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/model/ModelSandbox.hpp"
#include "TolvaneCore/platform/FileBytes.hpp"
#include "TolvaneCore/base/SQLite.hpp"
#include <sqlite3.h>

namespace tolvane {
namespace {

using namespace model_testing;

TEST(AppModelStart, InitialStateBeforeStart) {
    FakeWorld world;
    world.settings->values["hideEmails"] = true;
    const std::string root = testing_files::freshDir() + "/unused";
    AppModel model(sandboxOptions(root), world.services());
    EXPECT_EQ(model.range(), TimeRange::week);
    EXPECT_EQ(model.agents().size(), 3u);
    EXPECT_EQ(model.curveRange(), CurveRange::day);
    EXPECT_EQ(model.section(), Section::overview);
    EXPECT_EQ(model.rules(), AlertRules::standard());
    EXPECT_EQ(model.notificationStatus(), Notifying::Status::unavailable);
    EXPECT_TRUE(model.notificationListed());
    EXPECT_TRUE(model.hideEmails());
    EXPECT_EQ(model.curve().from, world.now);
    EXPECT_EQ(model.curve().to, world.now);
    EXPECT_EQ(model.locations(), Locations::sandbox(root));
    EXPECT_FALSE(model.started());
    // Nothing runs before start-up; the sandbox folder is not even created.
    model.reload();
    model.rescan(false);
    model.refreshLive();
    model.probeClaudeQuota();
    model.saveCurrent(Agent::codex);
    drain();
    EXPECT_EQ(model.reloadGeneration(), 0);
    EXPECT_EQ(model.liveGeneration(), 0);
    EXPECT_FALSE(model.notice());
    EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(AppModelStart, StartsOnTheSandboxOnce) {
    StartedModel m({"--section", "accounts"});
    AppModel& model = *m.model;
    EXPECT_FALSE(model.fatalError());
    EXPECT_TRUE(model.started());
    EXPECT_TRUE(model.hasServices());
    EXPECT_EQ(model.section(), Section::accounts);
    ASSERT_TRUE(model.lastSummary());
    EXPECT_GT(model.stats().events, 0);
    EXPECT_GT(model.snapshot().totals.calls, 0);
    EXPECT_EQ(model.snapshot().daily.size(), 7u * 3);
    EXPECT_FALSE(model.tools().empty());
    EXPECT_EQ(model.identities().size(), 3u);
    EXPECT_EQ(model.profiles().size(), 5u);
    EXPECT_EQ(model.liveGeneration(), 1);  // the first rescan's end
    EXPECT_EQ(m.world.notifier->delegateInstalls(), 0);  // no notifications in sandbox mode
    EXPECT_EQ(model.timerCount(), 1);
    EXPECT_EQ(m.world.activationCallbacks.size(), 1u);

    const int64_t reloads = model.reloadGeneration();
    model.start();
    m.settle();
    EXPECT_EQ(model.reloadGeneration(), reloads);
    EXPECT_EQ(model.liveGeneration(), 1);
    EXPECT_EQ(model.timerCount(), 1);
    EXPECT_EQ(m.world.activationCallbacks.size(), 1u);
}

/// The number of the ledger's event indexes and summary tables that a first index cut short leaves out.
int64_t completingParts(const std::string& path) {
    SQLiteDB db(path);
    Statement st = db.prepare("SELECT count(*) FROM sqlite_master WHERE name IN ('events_ts','events_session','rollup_day')");
    return sqlite3_step(st.stmt()) == SQLITE_ROW ? sqlite3_column_int64(st.stmt(), 0) : -1;
}

TEST(AppModelStart, ALedgerWithoutItsIndexesIsRepairedWhileItOpens) {
    std::string path;
    Snapshot before;
    {
        StartedModel m;
        path = m.root + "/AppSupport/usage.sqlite";
        before = m.model->snapshot();
    }
    SQLiteDB(path).exec("DROP INDEX events_ts; DROP INDEX events_session; DROP TABLE rollup_day");
    ASSERT_EQ(completingParts(path), 0);
    FakeWorld world;
    AppModel model(sandboxOptions(std::filesystem::path(path).parent_path().parent_path().string()), world.services());
    model.start();
    EXPECT_TRUE(model.opening());
    EXPECT_TRUE(model.loading());  // the views' usual loading state while the worker repairs
    EXPECT_FALSE(model.started());
    EXPECT_TRUE(waitUntil([&] { return model.started() && !model.indexing() && !model.loading(); }));
    EXPECT_EQ(completingParts(path), 3);
    EXPECT_EQ(model.snapshot().totals, before.totals);
    EXPECT_EQ(model.snapshot().sessions.size(), before.sessions.size());
    EXPECT_EQ(model.reloadGeneration(), 1);  // the first rescan found nothing left to repair
}

TEST(AppModelStart, StartReturnsWhileAnotherConnectionHoldsTheLedger) {
    FakeWorld world;
    const std::string root = demoSandbox(world.now);
    const std::string path = root + "/AppSupport/usage.sqlite";
    // With a rollback journal, a write transaction of another connection keeps every reader out.
    SQLiteDB holder(path);
    holder.exec("PRAGMA journal_mode=DELETE");
    holder.exec("BEGIN EXCLUSIVE; INSERT INTO meta(k, v) VALUES ('held', '1')");

    AppModel model(sandboxOptions(root), world.services());
    QElapsedTimer clock;
    clock.start();
    model.start();
    // An open on this thread would wait out the busy timeout before it failed; the bound is far below
    // it and far above a start on a loaded machine.
    EXPECT_LT(clock.elapsed(), SQLiteDB::busyTimeoutMilliseconds / 2);
    spin(600);  // the held ledger keeps the open waiting
    EXPECT_TRUE(model.opening());
    EXPECT_TRUE(model.loading());
    EXPECT_FALSE(model.started());
    EXPECT_FALSE(model.fatalError());
    model.start();  // a second scene: the open under way is not started again
    holder.exec("ROLLBACK");

    EXPECT_TRUE(waitUntil([&] { return model.started() && !model.indexing() && !model.loading(); }));
    EXPECT_FALSE(model.fatalError());
    EXPECT_GT(model.snapshot().totals.calls, 0);
    EXPECT_EQ(model.reloadGeneration(), 1);
    EXPECT_EQ(model.timerCount(), 1);
}

// Whatever the user asks for before the open has ended is done once it has: the latest range, the
// chosen alert settings, a rebuild, a mute, an account operation, the Claude probe and share data.
TEST(AppModelStart, WorkAskedForWhileTheLedgerOpensRunsOnceItIsOpen) {
    FakeWorld world;
    const std::string root = demoSandbox(world.now);
    AppModel model(sandboxOptions(root), world.services());
    model.start();
    ASSERT_TRUE(model.opening());  // the open's end is handled by the event loop, not before
    model.setRange(TimeRange::month);
    model.setRange(TimeRange::today);
    model.reload();
    model.refreshLive();
    model.refreshAccounts();
    AlertRules chosen = AlertRules::relaxed();
    chosen.systemNotifications = false;
    model.setRules(chosen);
    model.rescan(true);
    model.rescan(false);
    model.mute(2);
    model.probeClaudeQuota();
    model.saveCurrent(Agent::codex);
    const QFuture<ShareBundle> share = model.loadShareBundle();
    EXPECT_FALSE(share.isFinished());
    EXPECT_EQ(model.reloadGeneration(), 0);
    EXPECT_EQ(model.liveGeneration(), 0);

    EXPECT_TRUE(waitUntil([&] {
        return model.started() && !model.indexing() && !model.loading() && !model.probingClaude() &&
               share.isFinished() && model.notice().has_value();
    }));
    EXPECT_EQ(model.range(), TimeRange::today);
    EXPECT_EQ(model.snapshot().daily.size(), 3u);
    EXPECT_EQ(model.rules(), chosen);
    EXPECT_EQ(AlertRules::fromJSONText(readFileBytes(root + "/AppSupport/alert-rules.json").bytes), chosen);
    ASSERT_TRUE(model.lastSummary());
    EXPECT_GT(model.lastSummary()->filesScanned, 0);  // the rebuild read every log again
    EXPECT_EQ(model.mutedUntil(), world.now + 2 * 3600);
    EXPECT_EQ(*world.probeCalls, 1);
    // Built from the open ledger (its figures may predate or follow the rebuild's emptying).
    EXPECT_EQ(share.result().data.size(), SharePeriodInfo::allCases.size());
}

// A ledger that cannot be opened: the failure comes after start() has returned, and the next start()
// tries again once the obstacle is gone.
TEST(AppModelStart, AFailedOpenReportsAndTheNextStartRetries) {
    const struct {
        const char* name;
        std::function<void(const std::string& appSupport)> obstruct;
    } cases[] = {
        {"the data folder is a file",
         [](const std::string& appSupport) { testing_files::writeFile(appSupport, "a file where the data folder belongs"); }},
        {"the ledger is a folder",
         [](const std::string& appSupport) { std::filesystem::create_directories(appSupport + "/usage.sqlite"); }},
        {"the ledger is no database",
         [](const std::string& appSupport) { testing_files::writeFile(appSupport + "/usage.sqlite", std::string(4096, 'x')); }},
    };
    const std::string folder = testing_files::freshDir();
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWorld world;
        // A folder per case: the started model of the case before may still write into its own.
        const std::string root = folder + "/sandbox" + std::to_string(++number);
        const std::string appSupport = Locations::sandbox(root).appSupport;
        c.obstruct(appSupport);
        AppModel model(sandboxOptions(root), world.services());
        int failures = 0;
        QObject::connect(&model, &AppModel::fatalErrorChanged, [&] { ++failures; });
        model.start();
        EXPECT_FALSE(model.fatalError());
        EXPECT_TRUE(waitUntil([&] { return model.fatalError().has_value(); }));
        ASSERT_TRUE(model.fatalError());
        EXPECT_EQ(failures, 1);
        EXPECT_EQ(model.fatalError()->rfind("无法打开索引库：", 0), 0u) << *model.fatalError();
        EXPECT_GT(model.fatalError()->size(), std::string("无法打开索引库：").size());
        EXPECT_FALSE(model.loading());
        EXPECT_FALSE(model.opening());
        EXPECT_FALSE(model.started());
        EXPECT_FALSE(model.hasServices());
        EXPECT_EQ(model.reloadGeneration(), 0);
        EXPECT_EQ(model.liveGeneration(), 0);
        EXPECT_EQ(model.timerCount(), 0);
        EXPECT_TRUE(world.activationCallbacks.empty());

        std::filesystem::remove_all(appSupport);
        model.start();
        EXPECT_TRUE(waitUntil([&] { return model.started() && !model.indexing() && !model.loading(); }));
        EXPECT_TRUE(model.hasServices());
        EXPECT_EQ(model.timerCount(), 1);
        EXPECT_TRUE(model.fatalError());  // never cleared
    }
}

// A ledger cut short: the start fails on it as on a damaged file of ours, the failure says how to
// recover, and the rebuild moves the file aside (kept whole) and starts again on a fresh one.
TEST(AppModelStart, ADamagedLedgerFailsAsDamagedAndTheRebuildRecoversIt) {
    FakeWorld world;
    const std::string root = demoSandbox(world.now);
    const std::string path = root + "/AppSupport/usage.sqlite";
    ASSERT_EQ(::truncate(path.c_str(), 4096 * 3), 0);
    const std::string damaged = readFileBytes(path).bytes;

    AppModel model(sandboxOptions(root), world.services());
    model.start();
    ASSERT_TRUE(waitUntil([&] { return model.fatalError().has_value(); }));
    EXPECT_TRUE(model.ledgerDamaged());
    EXPECT_EQ(*model.fatalError(), "无法打开索引库：索引库 " + path +
                                       " 已损坏（database disk image is malformed）。重建索引会把损坏的文件改名留作备份"
                                       "（文件名后加 .damaged-<时间>），再从日志重新建立索引。");
    EXPECT_EQ(model.today().total.cost, 0);  // nothing was read: the views show the failure, not a zero day

    model.rescan(true);
    ASSERT_TRUE(waitUntil([&] { return model.started() && !model.indexing() && !model.loading(); }));
    EXPECT_FALSE(model.fatalError());
    EXPECT_FALSE(model.ledgerDamaged());
    EXPECT_TRUE(model.hasServices());
    EXPECT_GT(model.stats().events, 0);  // the demo's logs, indexed afresh
    std::vector<std::string> aside;
    for (const auto& entry : std::filesystem::directory_iterator(root + "/AppSupport")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("usage.sqlite.damaged-", 0) == 0 && name.find("-wal") == std::string::npos &&
            name.find("-shm") == std::string::npos)
            aside.push_back(entry.path().string());
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readFileBytes(aside.front()).bytes, damaged);
}

// A file that is damaged but not shown to be ours is never moved: the rebuild does nothing there.
TEST(AppModelStart, ADamagedFileNotShownToBeOursIsLeftAlone) {
    FakeWorld world;
    const std::string root = demoSandbox(world.now);
    const std::string path = root + "/AppSupport/usage.sqlite";
    ASSERT_EQ(::truncate(path.c_str(), 2000), 0);  // its first page cut
    const std::string before = readFileBytes(path).bytes;
    AppModel model(sandboxOptions(root), world.services());
    model.start();
    ASSERT_TRUE(waitUntil([&] { return model.fatalError().has_value(); }));
    EXPECT_FALSE(model.ledgerDamaged());
    model.rescan(true);
    EXPECT_FALSE(model.indexing());
    EXPECT_EQ(readFileBytes(path).bytes, before);
}

TEST(AppModelStart, StoredAlertRulesAreReadWithoutBeingWritten) {
    FakeWorld world;
    const std::string root = demoSandbox(world.now);
    const std::string path = root + "/AppSupport/alert-rules.json";
    AlertRules relaxed = AlertRules::relaxed();
    relaxed.systemNotifications = false;
    ASSERT_TRUE(relaxed.save(path));
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const std::string bytes = readFileBytes(path).bytes;

    AppModel model(sandboxOptions(root), world.services());
    model.start();
    EXPECT_TRUE(waitUntil([&] { return !model.indexing() && !model.loading(); }));
    EXPECT_EQ(model.rules(), relaxed);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(readFileBytes(path).bytes, bytes);
}

TEST(AppModelStart, OutsideTheSandboxTheNotificationServiceIsPrepared) {
    FakeWorld world;
    const std::string home = testing_files::freshDir();
    AppServices services = world.services();
    // Every real location is moved into the temporary folder: the tools' folders and the data folders.
    services.environment = std::map<std::string, std::string>{
        {"HOME", home},          {"CLAUDE_CONFIG_DIR", home + "/claude"}, {"CODEX_HOME", home + "/codex"},
        {"GEMINI_CLI_HOME", home}, {"XDG_DATA_HOME", home + "/data"},     {"XDG_CONFIG_HOME", home + "/config"}};
    AppModel model(LaunchOptions::parse({"tolvane"}, {{"TOLVANE_SANDBOX_ROOT", ""}}), services);
    model.start();
    EXPECT_TRUE(waitUntil([&] { return model.started() && !model.indexing() && !model.loading(); }));
    EXPECT_EQ(model.locations().appSupport.rfind(home + "/data/", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(model.locations().appSupport + "/usage.sqlite"));
    EXPECT_EQ(world.notifier->delegateInstalls(), 1);
}

TEST(AppModelStart, OnlyAChangedRangeOrSelectionReloads) {
    StartedModel m;
    AppModel& model = *m.model;
    const int64_t start = model.reloadGeneration();
    model.setRange(TimeRange::week);
    model.setAgents({Agent::claude, Agent::codex, Agent::gemini});
    model.setSection(Section::models);
    EXPECT_EQ(model.reloadGeneration(), start);

    // A month rather than today: shortly after midnight today holds too little of the demo's usage for
    // the selection's checks below.
    model.setRange(TimeRange::month);
    EXPECT_EQ(model.reloadGeneration(), start + 1);
    m.settle();
    EXPECT_EQ(model.snapshot().daily.size(), 30u * 3);

    model.setAgents({Agent::codex});
    EXPECT_EQ(model.reloadGeneration(), start + 2);
    m.settle();
    for (const DayPoint& p : model.snapshot().daily) EXPECT_EQ(p.agent, Agent::codex);
    for (const UsageRow& r : model.snapshot().byAgent) EXPECT_EQ(r.key(), "2");
    EXPECT_GT(model.snapshot().byAgentAll.size(), 1u);
}

}  // namespace
}  // namespace tolvane
