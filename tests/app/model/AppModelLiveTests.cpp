/*
 * Tests AppModel's live side: the usage curve, the alert centre driven by the alert rules, and the
 * posting of notifications, each on a demo sandbox with a fake clock, notifier and window. Changes
 * such as setCurveRange, setRules or refreshLive raise liveGeneration at once but take effect only
 * after settle() lets the background refresh finish, so tests compare the state before and after
 * settling. Rules and alert state are stored in alert-rules.json and alerts.json under appSupport.
 * A file that cannot be read is reported and replaced by defaults, then moved aside under a
 * ".unreadable-" name before the next save. Table-driven cases vary the launch mode, the section
 * and the window's visibility.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>

#include "TolvaneCore/alerts/StateFile.hpp"
#include "tests/app/model/ModelSandbox.hpp"

namespace tolvane {
namespace {

using namespace model_testing;

// Switches off each of the six rule kinds. Every other field keeps its default, so
// systemNotifications stays as AlertRules sets it.
AlertRules allRulesOff() {
    AlertRules r;
    r.spike.enabled = r.daily.enabled = r.longRun.enabled = r.projects.enabled = false;
    r.fiveHour.enabled = r.weekly.enabled = false;
    return r;
}

// The curve of the demo sandbox agrees with a plain total over its window.
TEST(AppModelLive, TheCurveCoversTheWindowEndingWithTheCurrentBucket) {
    StartedModel m;
    const CurveData& curve = m.model->curve();
    EXPECT_EQ(curve.range, CurveRange::day);
    // The day range spans 86400 seconds.
    EXPECT_EQ(curve.to - curve.from, 86400);
    // The window ends with the 900-second bucket that holds now, so `to` lies after now and at
    // most 900 seconds past it.
    EXPECT_GT(curve.to, m.world.now);
    EXPECT_LE(curve.to - 900, m.world.now);
    ASSERT_FALSE(curve.agents.empty());
    // 96 points per agent: 86400 / 900 buckets.
    EXPECT_EQ(curve.points.size(), 96 * curve.agents.size());
    ASSERT_TRUE(curve.peak);

    // Opens the ledger directly and totals the same window with the model's prices, so the curve
    // must agree with an independent query.
    UsageStore store(m.model->locations().appSupport + "/usage.sqlite");
    UsageFilter window;
    window.fromTS = curve.from;
    window.toTS = curve.to;
    const UsageRow totals = store.totals(window, m.model->prices());
    EXPECT_EQ(curve.totalTokens, totals.tokens.total());
    // The costs are doubles summed in a different order, hence the tolerance.
    EXPECT_NEAR(curve.totalCost, totals.cost, 1e-6);
    ASSERT_TRUE(m.model->baseline());
    EXPECT_GT(m.model->baseline()->activeDays, 0);
}

TEST(AppModelLive, ARangeChangeRefreshesAndOnlyTheNewestResultApplies) {
    StartedModel m;
    AppModel& model = *m.model;
    const int64_t lives = model.liveGeneration();
    // Setting the range already in force is a no-op, so the generation does not move.
    model.setCurveRange(CurveRange::day);  // the current value: nothing
    EXPECT_EQ(model.liveGeneration(), lives);
    const int curves = m.curves;
    model.setCurveRange(CurveRange::week);
    model.setCurveRange(CurveRange::fiveHours);
    // Each distinct change raises the generation, two here. Only the newest result is applied, so
    // m.curves rises by one.
    EXPECT_EQ(model.liveGeneration(), lives + 2);
    EXPECT_EQ(model.curve().range, CurveRange::day);  // until the refresh is applied
    m.settle();
    EXPECT_EQ(m.curves, curves + 1);
    EXPECT_EQ(model.curve().range, CurveRange::fiveHours);
    // 60 points per agent over five hours means 300-second buckets (18000 / 60).
    EXPECT_EQ(model.curve().points.size(), 60 * model.curve().agents.size());
}

TEST(AppModelLive, NothingBeforeStartUp) {
    FakeWorld world;
    // Never started: the root folder is never created.
    AppModel model(sandboxOptions(testing_files::freshDir() + "/none"), world.services());
    model.refreshLive();
    // Before start the rules are only kept in memory: no file is written and no refresh runs.
    model.setRules(allRulesOff());  // stored only
    EXPECT_EQ(model.rules(), allRulesOff());
    EXPECT_EQ(model.liveGeneration(), 0);
    EXPECT_FALSE(std::filesystem::exists(model.locations().appSupport + "/alert-rules.json"));
    // Acknowledging and muting before start change nothing.
    model.acknowledge(AlertRecord{});
    model.mute(4.0);
    EXPECT_TRUE(model.activeAlerts().empty());
    EXPECT_FALSE(model.mutedUntil());
}

// Assigning the rules they already have writes nothing and refreshes nothing; switching all six rules
// off saves the file, refreshes, and moves every active alert to the history.
TEST(AppModelLive, ChangedRulesAreSavedAndActedOn) {
    StartedModel m;
    AppModel& model = *m.model;
    const std::string path = model.locations().appSupport + "/alert-rules.json";
    ASSERT_FALSE(model.activeAlerts().empty());
    const size_t active = model.activeAlerts().size();
    int ruleSignals = 0;
    QObject::connect(&model, &AppModel::rulesChanged, [&] { ++ruleSignals; });
    const int64_t lives = model.liveGeneration();

    // Equal rules are ignored: no signal, no new generation and no file.
    model.setRules(model.rules());
    EXPECT_EQ(ruleSignals, 0);
    EXPECT_EQ(model.liveGeneration(), lives);
    EXPECT_FALSE(std::filesystem::exists(path));

    // The file is written within setRules, since it is read back here before settle.
    model.setRules(allRulesOff());
    EXPECT_EQ(ruleSignals, 1);
    EXPECT_EQ(model.liveGeneration(), lives + 1);
    const auto saved = StateFile::read(path);
    ASSERT_TRUE(saved);
    EXPECT_EQ(AlertRules::fromJSONText(*saved), allRulesOff());
    m.settle();
    EXPECT_TRUE(model.activeAlerts().empty());
    // Once all rules are off, every alert that was active moves to the history, so the history
    // count equals the earlier active count.
    EXPECT_EQ(model.alertHistory().size(), active);
    EXPECT_FALSE(model.topSeverity());
    EXPECT_EQ(m.world.notifier->delegateInstalls(), 0);  // sandbox mode

    model.clearAlertHistory();
    EXPECT_TRUE(model.alertHistory().empty());
    // The refresh after clearing must not bring the history back from the centre's stored state.
    model.refreshLive();
    m.settle();
    EXPECT_TRUE(model.alertHistory().empty());  // cleared in the centre too
}

// Alerts count as seen only while the alerts page shows in the main window.
TEST(AppModelLive, MarksAlertsSeenOnlyOnTheShownAlertsPage) {
    struct Row {
        const char* section;
        bool windowShown;
        bool seen;
    };
    // Hidden window on the alerts page, shown window on the overview, shown window on the alerts
    // page: only the last row marks alerts seen.
    for (const Row& r : {Row{"alerts", false, false}, Row{"overview", true, false}, Row{"alerts", true, true}}) {
        StartedModel m({"--section", r.section}, StartedModel::Mode::sandbox,
                       [&](StartedModel& s) { *s.world.windowShown = r.windowShown; });
        const AppModel& model = *m.model;
        ASSERT_FALSE(model.activeAlerts().empty());
        EXPECT_EQ(model.unseenAlerts().empty(), r.seen) << r.section << " " << r.windowShown;
        // Seen records are stamped with the fake clock's current time.
        for (const AlertRecord& record : model.activeAlerts())
            EXPECT_EQ(record.seenAt == std::optional<double>(m.world.now), r.seen);
    }
}

TEST(AppModelLive, AcknowledgeMuteAndTopSeverity) {
    StartedModel m;
    AppModel& model = *m.model;
    // At least two are needed so that acknowledging one still leaves others unseen.
    ASSERT_GE(model.unseenAlerts().size(), 2u);
    const auto top = model.topSeverity();
    EXPECT_EQ(top, AlertSeverity::critical);
    const AlertRecord first = model.unseenAlerts().front();
    // Acknowledging removes the alert from the unseen list but not from the active ones, so the
    // top severity is unchanged.
    model.acknowledge(first);
    for (const AlertRecord& r : model.unseenAlerts()) EXPECT_NE(r.alert.id, first.alert.id);
    EXPECT_EQ(model.topSeverity(), top);  // still active until it resolves

    model.mute(4.0);
    // 4.0 hours is 14400 seconds after the fake clock's now.
    EXPECT_EQ(model.mutedUntil(), m.world.now + 14400);
    model.refreshLive();
    m.settle();
    EXPECT_EQ(model.mutedUntil(), m.world.now + 14400);  // the centre keeps it
    // nullopt lifts the mute.
    model.mute(std::nullopt);
    EXPECT_FALSE(model.mutedUntil());
}

// Alerts are recorded in every mode, but posted only outside sandbox and snapshot mode with system
// notifications on; the centre reports each alert due once.
TEST(AppModelLive, PostsDueAlertsOnlyWhereNotificationsAreOn) {
    struct Row {
        const char* name;
        StartedModel::Mode mode;
        bool snapshot;
        bool notificationsOn;
        bool posts;
    };
    // Only the last row posts: sandbox mode, snapshot mode and notifications switched off in the
    // stored rules each prevent posting.
    const Row rows[] = {
        {"sandbox", StartedModel::Mode::sandbox, false, true, false},
        {"snapshot", StartedModel::Mode::system, true, true, false},
        {"switched off", StartedModel::Mode::system, false, false, false},
        {"system", StartedModel::Mode::system, false, true, true},
    };
    for (const Row& r : rows) {
        std::vector<std::string> args;
        if (r.snapshot) args = {"--snapshot", testing_files::freshDir() + "/shots"};
        // The hook writes the rules file into the system appSupport derived from the test root's
        // home before start reads it; notifications-on rows keep the standard rules.
        StartedModel m(args, r.mode, [&](StartedModel& s) {
            if (r.notificationsOn) return;
            AlertRules rules;
            rules.systemNotifications = false;
            const Locations system = Locations::system(homeEnvironment(s.root));
            ASSERT_TRUE(rules.save(system.appSupport + "/alert-rules.json"));
        });
        const AppModel& model = *m.model;
        if (r.mode == StartedModel::Mode::system) {
            // Even in system mode the data folder resolves under the test root.
            ASSERT_EQ(model.locations().appSupport, m.root + "/.local/share/Tolvane");  // never the user's own
        }
        EXPECT_FALSE(model.activeAlerts().empty()) << r.name;
        const auto posted = m.world.notifier->posted();
        EXPECT_EQ(!posted.empty(), r.posts) << r.name;
        if (r.posts) {
            std::set<std::string> active;
            for (const AlertRecord& record : model.activeAlerts()) active.insert(record.alert.id);
            // Every posted alert must be one of the active alerts.
            for (const UsageAlert& alert : posted) EXPECT_TRUE(active.count(alert.id)) << alert.id;
            EXPECT_EQ(m.world.notifier->delegateInstalls(), 1);
            m.model->refreshLive();
            m.settle();
            // A second refresh posts nothing more, since the centre reports each alert as due only
            // once.
            EXPECT_EQ(m.world.notifier->posted().size(), posted.size());  // nothing new is due
        }
    }
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

/// The entries of `folder` whose names begin with `prefix` + ".unreadable-".
std::vector<std::string> keptAside(const std::string& folder, const std::string& prefix) {
    // Looks only at the folder's direct entries; rfind(..., 0) == 0 is a prefix test on the file
    // name.
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().rfind(prefix + ".unreadable-", 0) == 0) out.push_back(e.path().string());
    return out;
}

// A placeholder for an unreadable file makes a comparison fail rather than end the test.
std::string bytesOf(const std::string& path) { return StateFile::read(path).value_or("<unreadable>"); }

// Saved settings that cannot be used are reported while the standard ones stand in; the start writes
// nothing, and the first change of a setting keeps the old file aside before it saves.
TEST(AppModelLive, SavedRulesThatCannotBeReadAreReportedAndKeptAsideBeforeTheFirstSave) {
    // Two cases, malformed JSON and a FIFO in place of the file; each expects its own reason after
    // the path.
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        std::string reason;
    } cases[] = {
        {"damaged", [](const std::string& p) { testing_files::writeFile(p, "{\"spike\":{"); }, "内容无法解析"},
        {"a pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "不是普通文件"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path;
        // The hook creates the obstacle before start, so the very first read of the rules meets
        // it.
        StartedModel m({}, StartedModel::Mode::sandbox, [&](StartedModel& s) {
            path = Locations::sandbox(s.root).appSupport + "/alert-rules.json";
            c.make(path);
        });
        AppModel& model = *m.model;
        EXPECT_EQ(model.rules(), AlertRules::standard());
        // The failure text is the path, a full-width colon, then the reason.
        EXPECT_EQ(model.rulesFailure(), path + "：" + c.reason);
        const std::string folder = model.locations().appSupport;
        // Start only reports the failure; nothing is moved aside yet.
        EXPECT_TRUE(keptAside(folder, "alert-rules.json").empty());

        int failureSignals = 0;
        QObject::connect(&model, &AppModel::rulesFailureChanged, [&] { ++failureSignals; });
        // The first change clears the failure (one signal), moves the old file aside and then
        // saves the new rules.
        model.setRules(allRulesOff());
        EXPECT_EQ(failureSignals, 1);
        EXPECT_FALSE(model.rulesFailure());
        EXPECT_EQ(AlertRules::load(path), allRulesOff());
        EXPECT_EQ(keptAside(folder, "alert-rules.json").size(), 1u);
        m.settle();
    }
}

// A damaged alerts.json starts the empty state; the centre's first save keeps the old bytes aside.
TEST(AppModelLive, ADamagedAlertStateIsKeptAsideBeforeTheCentreWritesAgain) {
    // JSON cut off inside a record.
    const std::string damaged = R"({"records":{"x":{"alert":)";
    std::string path;
    StartedModel m({}, StartedModel::Mode::sandbox, [&](StartedModel& s) {
        path = Locations::sandbox(s.root).appSupport + "/alerts.json";
        testing_files::writeFile(path, damaged);
    });
    // The start's refresh raised alerts, so the centre saved once, moving the damaged bytes aside
    // first.
    ASSERT_FALSE(m.model->activeAlerts().empty());  // the live refresh raised alerts and saved them
    const auto asides = keptAside(m.model->locations().appSupport, "alerts.json");
    ASSERT_EQ(asides.size(), 1u);
    EXPECT_EQ(bytesOf(asides[0]), damaged);
    // A fresh AlertCenter reading the file sees as many active alerts as the model, so the save
    // replaced the damaged content.
    EXPECT_EQ(AlertCenter(path).active().size(), m.model->activeAlerts().size());
}

}  // namespace
}  // namespace tolvane
