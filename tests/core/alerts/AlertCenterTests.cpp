/*
 * Tests AlertCenter, which matches each evaluation's UsageAlerts to tracked AlertRecords by id and
 * returns only the alerts to notify now. Those are new alerts, severity rises, and reminders once
 * their interval has passed, all held back while a mute is in force. An alert missing from an
 * evaluation becomes resolved history; it can reopen within 900 seconds of resolving, and resolved
 * records are pruned once the total passes 120. With a path, the centre saves its state as JSON.
 * It rejects files that do not fully decode, keeps such a file aside and writes through symlinks.
 * The optional second constructor argument supplies the time used for seenAt.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "TolvaneCore/alerts/AlertCenter.hpp"

using namespace tolvane;
using nlohmann::json;

namespace {

// Title and message are fixed placeholders and the threshold is 0; only id, severity, kind, value
// and window vary between tests.
UsageAlert makeAlert(const std::string& id, AlertSeverity severity = AlertSeverity::warning,
                     AlertKind kind = AlertKind::spike, double value = 0,
                     std::optional<QuotaWindowKind> window = std::nullopt) {
    return UsageAlert{id, kind, severity, "t", "m", std::nullopt, value, 0, window};
}

std::vector<std::string> ids(const std::vector<UsageAlert>& alerts) {
    std::vector<std::string> out;
    for (const auto& a : alerts) out.push_back(a.id);
    return out;
}

// The directory is per process and per name, and is wiped first, so loops that reuse a name start
// from an empty directory.
std::string sandbox(const std::string& name) {
    auto dir = std::filesystem::path(testing::TempDir()) /
               ("alert-center-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Searches active records first, then history. If the id is in neither, it records a test failure
// and returns a default record so the test can go on.
AlertRecord recordOf(const AlertCenter& center, const std::string& id) {
    for (const auto& r : center.active())
        if (r.id() == id) return r;
    for (const auto& r : center.history())
        if (r.id() == id) return r;
    ADD_FAILURE() << "no record " << id;
    return {};
}

// Default rules. In these tests they give a 7200-second reminder, as the escalation test shows.
const AlertRules standardRules;

}  // namespace

TEST(AlertCenter, NewAlertIsReleasedOnce) {
    AlertCenter center(std::nullopt);
    EXPECT_EQ(ids(center.process({makeAlert("a")}, standardRules, 1000)), std::vector<std::string>{"a"});
    auto r = recordOf(center, "a");
    EXPECT_EQ(r.notifyCount, 1);
    EXPECT_EQ(r.lastNotified, 1000);
    EXPECT_EQ(r.firstSeen, 1000);
    EXPECT_TRUE(r.isUnseen());

    // Seeing the same alert again 60 seconds later only updates lastSeen; it does not notify
    // again.
    EXPECT_TRUE(center.process({makeAlert("a")}, standardRules, 1060).empty());
    r = recordOf(center, "a");
    EXPECT_EQ(r.notifyCount, 1);
    EXPECT_EQ(r.lastSeen, 1060);
}

// Acknowledging an alert that was never notified does not cancel its first notification. That
// notification is released as soon as the time reaches the mute end, which counts as inclusive.
TEST(AlertCenter, MutedAlertsWaitForTheMuteEnd) {
    AlertCenter center(std::nullopt);
    center.mute(5000.0);
    EXPECT_TRUE(center.process({makeAlert("a")}, standardRules, 1000).empty());
    auto r = recordOf(center, "a");
    EXPECT_FALSE(r.lastNotified);
    EXPECT_EQ(r.notifyCount, 0);
    center.acknowledge("a");
    EXPECT_TRUE(center.process({makeAlert("a")}, standardRules, 4999).empty());
    EXPECT_EQ(ids(center.process({makeAlert("a")}, standardRules, 5000)), std::vector<std::string>{"a"});
    EXPECT_EQ(center.mutedUntil(), 5000.0);  // a passed mute end stays until changed
    center.mute(std::nullopt);
    EXPECT_FALSE(center.mutedUntil());
}

// Each case notifies once at 1000 and then evaluates again c.after seconds later. 120 reminder
// minutes means a 7200-second interval, and the boundary is inclusive. Zero, a negative value or
// an acknowledgement turns reminders off. A five-hour quotaThreshold alert with value at least 85
// repeats after 1800 seconds. A weekly one repeats after 7200 seconds even with reminders off.
// quotaPace alerts follow only the reminder.
TEST(AlertCenter, ReminderIntervals) {
    const auto fiveHour = QuotaWindowKind::fiveHour;
    const auto weekly = QuotaWindowKind::weekly;
    struct Case {
        const char* name;
        UsageAlert alert;
        int64_t reminderMinutes;
        bool acknowledge;
        double after;
        bool released;
    };
    const Case cases[] = {
        {"reminder reached", makeAlert("a"), 120, false, 7200, true},
        {"reminder not yet", makeAlert("a"), 120, false, 7199, false},
        {"acknowledged stays silent", makeAlert("a"), 120, true, 72000, false},
        {"reminders off", makeAlert("a"), 0, false, 72000, false},
        {"negative reminder", makeAlert("a"), -5, false, 72000, false},
        {"quota at repeatFrom", makeAlert("q", AlertSeverity::warning, AlertKind::quotaThreshold, 85, fiveHour), 120,
         false, 1800, true},
        {"quota at repeatFrom, early", makeAlert("q", AlertSeverity::warning, AlertKind::quotaThreshold, 85, fiveHour),
         120, false, 1799, false},
        {"quota below repeatFrom", makeAlert("q", AlertSeverity::info, AlertKind::quotaThreshold, 84.9, fiveHour),
         120, false, 1800, false},
        {"quota below repeatFrom, reminder", makeAlert("q", AlertSeverity::info, AlertKind::quotaThreshold, 84.9),
         120, false, 7200, true},
        {"weekly window uses the weekly rule", makeAlert("q", AlertSeverity::warning, AlertKind::quotaThreshold, 90,
                                                         weekly), 0, false, 1800, false},
        {"weekly window repeat", makeAlert("q", AlertSeverity::warning, AlertKind::quotaThreshold, 90, weekly), 0,
         false, 7200, true},
        {"pace follows the reminder", makeAlert("p", AlertSeverity::warning, AlertKind::quotaPace, 90, fiveHour), 120,
         false, 1800, false},
        {"pace reminder", makeAlert("p", AlertSeverity::warning, AlertKind::quotaPace, 90, fiveHour), 120, false, 7200,
         true},
    };
    for (const auto& c : cases) {
        AlertRules rules;
        rules.reminderMinutes = c.reminderMinutes;
        AlertCenter center(std::nullopt);
        ASSERT_EQ(center.process({c.alert}, rules, 1000).size(), 1u) << c.name;
        if (c.acknowledge) center.acknowledge(c.alert.id);
        auto out = center.process({c.alert}, rules, 1000 + c.after);
        EXPECT_EQ(out.size(), c.released ? 1u : 0u) << c.name;
        // A release always raises notifyCount from 1 to 2.
        EXPECT_EQ(recordOf(center, c.alert.id).notifyCount, c.released ? 2 : 1) << c.name;
    }
}

// Converting INT64_MAX minutes to seconds must not wrap to a small or negative interval, so
// nothing fires even 1e12 seconds later.
TEST(AlertCenter, HugeReminderMinutesDoNotOverflow) {
    AlertRules rules;
    rules.reminderMinutes = INT64_MAX;
    AlertCenter center(std::nullopt);
    center.process({makeAlert("a")}, rules, 0);
    EXPECT_TRUE(center.process({makeAlert("a")}, rules, 1e12).empty());
}

TEST(AlertCenter, SeverityRiseAndDrop) {
    // The fixed clock shows that acknowledge stamps seenAt from the injected clock, not from the
    // evaluation time.
    AlertCenter center(std::nullopt, [] { return 777.0; });
    center.process({makeAlert("a", AlertSeverity::warning)}, standardRules, 1000);
    center.acknowledge("a");
    auto r = recordOf(center, "a");
    EXPECT_TRUE(r.acknowledged);
    EXPECT_EQ(r.seenAt, 777.0);

    // Rising from warning to critical notifies again and clears both the acknowledgement and
    // seenAt.
    EXPECT_EQ(center.process({makeAlert("a", AlertSeverity::critical)}, standardRules, 1060).size(), 1u);
    r = recordOf(center, "a");
    EXPECT_FALSE(r.acknowledged);
    EXPECT_FALSE(r.seenAt);
    EXPECT_EQ(r.notifyCount, 2);

    // Dropping back to warning does not notify, but the record still stores the latest severity.
    EXPECT_TRUE(center.process({makeAlert("a", AlertSeverity::warning)}, standardRules, 1120).empty());
    EXPECT_EQ(recordOf(center, "a").alert.severity, AlertSeverity::warning);
}

// The rise to critical at 600 clears the acknowledgement straight away, but nothing is sent. At
// 3600 the mute has ended yet nothing is released, because a rise made during a mute is not
// replayed. The alert fires at 7200, the reminder interval counted from the last notification at
// 0.
TEST(AlertCenter, EscalationWhileMutedWaitsForTheReminder) {
    AlertCenter center(std::nullopt);
    center.process({makeAlert("a", AlertSeverity::warning)}, standardRules, 0);
    center.acknowledge("a");
    center.mute(3600.0);
    EXPECT_TRUE(center.process({makeAlert("a", AlertSeverity::critical)}, standardRules, 600).empty());
    EXPECT_FALSE(recordOf(center, "a").acknowledged);
    EXPECT_TRUE(center.process({makeAlert("a", AlertSeverity::critical)}, standardRules, 3600).empty());
    EXPECT_EQ(center.process({makeAlert("a", AlertSeverity::critical)}, standardRules, 7200).size(), 1u);
}

// The reopen window is measured from resolvedAt (1000), not lastSeen (20). At 1900 the old record
// returns with its firstSeen, count and acknowledgement, and no notification is sent. At 1901 a
// fresh unacknowledged record is created and notified.
TEST(AlertCenter, ReopenWithinFifteenMinutesElseFreshRecord) {
    for (double gap : {900.0, 901.0}) {
        AlertCenter center(std::nullopt);
        center.mute(10.0);
        center.process({makeAlert("a")}, standardRules, 0);           // muted: never notified
        center.process({makeAlert("a")}, standardRules, 20);          // released now
        center.acknowledge("a");
        // An empty evaluation resolves "a" but keeps the lastSeen from its last real sighting.
        EXPECT_TRUE(center.process({}, standardRules, 1000).empty());  // resolved at 1000
        ASSERT_EQ(center.history().size(), 1u);
        EXPECT_EQ(center.history()[0].lastSeen, 20);

        auto out = center.process({makeAlert("a")}, standardRules, 1000 + gap);
        auto r = recordOf(center, "a");
        EXPECT_TRUE(r.isActive());
        if (gap == 900) {
            EXPECT_TRUE(out.empty());
            EXPECT_EQ(r.firstSeen, 0);
            EXPECT_EQ(r.notifyCount, 1);
            EXPECT_TRUE(r.acknowledged);
        } else {
            EXPECT_EQ(out.size(), 1u);
            EXPECT_EQ(r.firstSeen, 1901);
            EXPECT_EQ(r.notifyCount, 1);
            EXPECT_FALSE(r.acknowledged);
        }
    }
}

TEST(AlertCenter, EmptyEvaluationResolvesEverythingAndOrders) {
    AlertCenter center(std::nullopt);
    center.process({makeAlert("w1", AlertSeverity::warning)}, standardRules, 100);
    center.process({makeAlert("w1", AlertSeverity::warning), makeAlert("w2", AlertSeverity::warning),
                    makeAlert("i", AlertSeverity::info), makeAlert("c", AlertSeverity::critical)},
                   standardRules, 200);
    std::vector<std::string> activeIDs;
    for (const auto& r : center.active()) activeIDs.push_back(r.id());
    // Higher severity sorts first. Among the warnings, w2 (first seen at 200) comes before w1
    // (first seen at 100).
    EXPECT_EQ(activeIDs, (std::vector<std::string>{"c", "w2", "w1", "i"}));

    // Leaving "i" out resolves it at 300; the other three resolve at 400.
    center.process({makeAlert("w1"), makeAlert("w2"), makeAlert("c", AlertSeverity::critical)}, standardRules, 300);
    EXPECT_TRUE(center.process({}, standardRules, 400).empty());
    EXPECT_TRUE(center.active().empty());
    std::vector<std::string> historyIDs;
    for (const auto& r : center.history()) historyIDs.push_back(r.id());
    ASSERT_EQ(historyIDs.size(), 4u);
    EXPECT_EQ(historyIDs.back(), "i");  // resolved at 300, the others at 400
    EXPECT_EQ(recordOf(center, "i").resolvedAt, 300);

    center.clearHistory();
    EXPECT_TRUE(center.history().empty());
}

TEST(AlertCenter, PruneOnlyResolvedRecordsEarliestFirst) {
    struct Case {
        int total;
        int resolved;
        size_t kept;
        size_t historyKept;
    };
    // Each case gives total records, how many are resolved, and the expected counts of all kept
    // records and of kept history. The limit is 120 records. Only resolved records are removed, so
    // 125 with 3 resolved keeps all 122 still raised. 130 with 20 resolved drops the 10 with the
    // earliest lastSeen.
    for (const Case& c : {Case{125, 3, 122, 0}, Case{130, 20, 120, 10}, Case{120, 5, 120, 5}, Case{122, 0, 122, 0}}) {
        const auto dir = sandbox("prune");
        AlertCenter::State state;
        std::vector<UsageAlert> stillRaised;
        for (int i = 0; i < c.total; ++i) {
            AlertRecord r{makeAlert("id" + std::to_string(i)), 0, 0};
            if (i < c.resolved) {
                r.lastSeen = 50 - i;  // the higher the index, the earlier its lastSeen
                r.resolvedAt = 60;
            } else {
                stillRaised.push_back(r.alert);
            }
            state.records.emplace(r.id(), r);
        }
        // The records are written as a state file, then loaded by a fresh centre. Pruning shows up
        // after the following process call, which also keeps the still-raised alerts active.
        writeText(dir + "/alerts.json", state.toJSON()->dump());
        AlertCenter center(dir + "/alerts.json");
        center.process(stillRaised, standardRules, 1000);
        EXPECT_EQ(center.active().size() + center.history().size(), c.kept) << c.total << "/" << c.resolved;
        auto history = center.history();
        ASSERT_EQ(history.size(), c.historyKept) << c.total << "/" << c.resolved;
        for (const auto& r : history) EXPECT_GE(r.lastSeen, 50 - 9) << r.id();  // the latest ten stay
    }
}

TEST(AlertCenter, StateFileRoundTripAndWrites) {
    const auto dir = sandbox("file");
    const auto path = dir + "/nested/alerts.json";
    {
        AlertCenter center(path, [] { return 55.0; });
        auto quota = makeAlert("quota:2:主窗口:1:85", AlertSeverity::warning, AlertKind::quotaThreshold, 85.5,
                               QuotaWindowKind::fiveHour);
        quota.agent = Agent::codex;
        center.process({makeAlert("a"), quota}, standardRules, 10);
        center.acknowledge("a");
        // Leaving "a" out resolves it at 20. It keeps the seenAt of 55 from its acknowledgement,
        // while the quota alert stays active with its agent and window.
        center.process({quota}, standardRules, 20);
        center.mute(99.5);
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    AlertCenter reloaded(path);
    EXPECT_EQ(reloaded.mutedUntil(), 99.5);
    ASSERT_EQ(reloaded.active().size(), 1u);
    EXPECT_EQ(reloaded.active()[0].alert.agent, Agent::codex);
    EXPECT_EQ(reloaded.active()[0].alert.window, QuotaWindowKind::fiveHour);
    ASSERT_EQ(reloaded.history().size(), 1u);
    const auto a = reloaded.history()[0];
    EXPECT_EQ(a.resolvedAt, 20);
    EXPECT_EQ(a.seenAt, 55.0);
    EXPECT_TRUE(a.acknowledged);

    // markSeen writes only on a change; acknowledge writes even for an unknown id.
    reloaded.markSeen(30);
    std::filesystem::remove(path);
    // The quota record was already seen at 30, so this call changes nothing and must leave the
    // removed file absent.
    reloaded.markSeen(40);
    EXPECT_FALSE(std::filesystem::exists(path));
    reloaded.acknowledge("unknown");
    EXPECT_TRUE(std::filesystem::exists(path));
    // The rewrite triggered by acknowledge still carries the seenAt of 30.
    EXPECT_EQ(AlertCenter(path).active()[0].seenAt, 30);

    // A centre without a path keeps its state in memory only.
    AlertCenter memory(std::nullopt);
    memory.process({makeAlert("m")}, standardRules, 1);
    memory.mute(5.0);
    EXPECT_EQ(memory.active().size(), 1u);
    // The nested directory holds only alerts.json, so the memory-only centre wrote nothing there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir + "/nested"), {}), 1);
}

TEST(AlertCenter, UnreadableStateFilesGiveTheEmptyState) {
    const auto dir = sandbox("bad");
    const auto path = dir + "/alerts.json";
    const std::string goodRecord =
        R"({"alert":{"id":"a","kind":"spike","severity":1,"title":"t","message":"m","value":1,"threshold":1},)"
        R"("firstSeen":1,"lastSeen":2,"notifyCount":1,"acknowledged":false})";
    writeText(path, R"({"records":{"a":)" + goodRecord + "}}");
    // Control: a well-formed record loads.
    EXPECT_EQ(AlertCenter(path).active().size(), 1u);

    // Cases in order: not JSON, a top-level array, no records member, a record whose alert lacks
    // required fields, and two records of which one lacks notifyCount. That last case shows one
    // bad record discards the whole file, mute end included.
    const std::string bad[] = {
        "not json",
        "[]",
        R"({"mutedUntil":1})",
        R"({"records":{"a":{"alert":{"id":"a"},"firstSeen":1,"lastSeen":2,"notifyCount":1,"acknowledged":false}}})",
        R"({"records":{"a":)" + goodRecord + R"(,"b":{"alert":{"id":"b","kind":"spike","severity":1,"title":"t",)"
            R"("message":"m","value":1,"threshold":1},"firstSeen":1,"lastSeen":2,"acknowledged":false}}})",
    };
    for (const auto& text : bad) {
        writeText(path, text);
        AlertCenter center(path);
        EXPECT_TRUE(center.active().empty() && center.history().empty()) << text;
        EXPECT_FALSE(center.mutedUntil()) << text;
    }

    // A mute end already in the past is loaded and reported, but it does not hold back an alert at
    // time 2.
    writeText(path, R"({"records":{},"mutedUntil":1.0})");
    AlertCenter pastMute(path);
    EXPECT_EQ(pastMute.mutedUntil(), 1.0);
    EXPECT_EQ(pastMute.process({makeAlert("x")}, standardRules, 2).size(), 1u);
}

TEST(AlertCenter, NonFiniteValuesKeepThePreviousFile) {
    const auto dir = sandbox("nan");
    const auto path = dir + "/alerts.json";
    AlertCenter center(path);
    center.process({makeAlert("a")}, standardRules, 1);
    // NaN cannot be written as JSON, so the save after the second evaluation fails as a whole.
    auto broken = makeAlert("b");
    broken.value = std::nan("");
    center.process({makeAlert("a"), broken}, standardRules, 2);
    AlertCenter reloaded(path);  // the file still holds the last state that could be written
    ASSERT_EQ(reloaded.active().size(), 1u);
    EXPECT_EQ(reloaded.active()[0].lastSeen, 1);
}

// A state file that cannot be used starts the empty state, and the first save keeps its bytes aside.
TEST(AlertCenter, AnUnusableStateFileIsKeptAsideBeforeItIsReplaced) {
    namespace fs = std::filesystem;
    // One truncated object and one wrong top-level type, each an unusable state file.
    for (const std::string text : {"{\"records\":{\"a\":", "[]"}) {
        SCOPED_TRACE(text);
        const auto dir = sandbox("aside");
        const auto path = dir + "/alerts.json";
        writeText(path, text);
        AlertCenter center(path);
        EXPECT_TRUE(center.active().empty());
        // Two saves follow, from process and from mute, yet only the first one sets the unreadable
        // file aside.
        center.process({makeAlert("a")}, standardRules, 1);
        center.mute(100);
        ASSERT_EQ(AlertCenter(path).active().size(), 1u);
        std::vector<std::string> asides;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().string() != path) asides.push_back(e.path().string());
        ASSERT_EQ(asides.size(), 1u);  // the later saves replace a file that decodes, as always
        // The copy kept aside is named as the state path plus ".unreadable-" and some suffix, and
        // holds the original bytes unchanged.
        EXPECT_EQ(asides[0].rfind(path + ".unreadable-", 0), 0u) << asides[0];
        std::ifstream in(asides[0]);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), text);
    }
}

TEST(AlertCenter, SavingThroughALinkKeepsTheLink) {
    namespace fs = std::filesystem;
    const auto dir = sandbox("linked");
    fs::create_directories(dir + "/dotfiles");
    // A relative link to a missing target. Saving must write into the target file rather than
    // replace the link with a regular file.
    fs::create_symlink("dotfiles/alerts.json", dir + "/alerts.json");
    AlertCenter center(dir + "/alerts.json");
    center.process({makeAlert("a")}, standardRules, 1);
    EXPECT_EQ(fs::read_symlink(dir + "/alerts.json"), "dotfiles/alerts.json");
    EXPECT_EQ(AlertCenter(dir + "/dotfiles/alerts.json").active().size(), 1u);
}
