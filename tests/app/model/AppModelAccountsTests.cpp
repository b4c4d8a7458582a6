/*
 * Drives AppModel's account operations on a started sandbox model whose fake world sets the
 * running processes and the probe result. Each test calls a method that finishes in the
 * background, then waits with waitUntil or drain until the notice, the active profile or the
 * probing flag shows the outcome. A switch refused because a process is running goes to the ask
 * callback and leaves auth.json alone. A forced switch rewrites auth.json, and switching back
 * restores its exact bytes. Other tests cover refusals without a callback, trimmed renames and a
 * single quota probe.
 */
#include <gtest/gtest.h>

#include "TolvaneApp/model/AccountTexts.hpp"
#include "TolvaneCore/platform/FileBytes.hpp"
#include "tests/app/model/ModelSandbox.hpp"

namespace tolvane {
namespace {

using namespace model_testing;

/// A saved Codex profile of the sandbox other than the one in use.
SavedProfile otherCodexProfile(const AppModel& model) {
    // Returns the first Codex profile whose id differs from the active one.
    for (const SavedProfile& p : model.profilesFor(Agent::codex))
        if (p.id != model.activeProfileID(Agent::codex)) return p;
    // ADD_FAILURE rather than an ASSERT lets the helper still return; callers then go on with a
    // default-constructed profile.
    ADD_FAILURE() << "the sandbox has a single Codex profile";
    return {};
}

TEST(AppModelAccounts, ASwitchRefusedWhileCodexRunsIsRepeatedWithForceAndRoundTrips) {
    StartedModel m;
    AppModel& model = *m.model;
    const std::string authPath = model.locations().codexHome + "/auth.json";
    // The raw bytes are kept so that the final switch back can be checked byte for byte, not only
    // by the identity it yields.
    const std::string originalAuth = readFileBytes(authPath).bytes;
    const std::optional<std::string> originalID = model.activeProfileID(Agent::codex);
    ASSERT_TRUE(originalID);
    const SavedProfile target = otherCodexProfile(model);
    (*m.world.processes)[Agent::codex] = {"4242 codex"};

    // Counts profilesChanged emissions; the forced switch must emit at least one because it
    // updates the profile's activation time.
    int profileSignals = 0;
    QObject::connect(&model, &AppModel::profilesChanged, [&] { ++profileSignals; });
    std::vector<std::pair<Agent, std::vector<std::string>>> blocked;
    // The callback only records which agent and which process lines blocked the switch. It never
    // confirms, so the test repeats the switch with force itself.
    auto ask = [&](Agent a, std::vector<std::string> procs) { blocked.emplace_back(a, std::move(procs)); };
    // A marker notice: the refused switch, handed to the callback, must leave it untouched, and
    // the forced switch is detected by its change.
    model.setNotice("unread");
    model.switchTo(target, false, ask);
    ASSERT_TRUE(waitUntil([&] { return !blocked.empty(); }));
    // Lets any work queued after the callback settle, so that the single-call and unchanged-state
    // checks below are not premature.
    drain();
    ASSERT_EQ(blocked.size(), 1u);
    EXPECT_EQ(blocked[0].first, Agent::codex);
    EXPECT_EQ(blocked[0].second, std::vector<std::string>{"4242 codex"});
    EXPECT_EQ(model.notice(), "unread");
    EXPECT_EQ(model.activeProfileID(Agent::codex), originalID);
    EXPECT_EQ(readFileBytes(authPath).bytes, originalAuth);

    // force=true skips the running-process check, so ask is not called again; blocked stays at one
    // entry through the end of the test.
    model.switchTo(target, true, ask);
    ASSERT_TRUE(waitUntil([&] { return model.notice() != "unread"; }));
    EXPECT_EQ(model.notice(), "已切换到「" + target.label + "」。新开的会话会用这个账号。");
    EXPECT_EQ(model.activeProfileID(Agent::codex), target.id);  // accounts re-read
    EXPECT_EQ(model.identity(Agent::codex).identityKey, target.identityKey);
    EXPECT_GT(profileSignals, 0);  // the activation time changed

    // Back to the first login: Codex's file holds exactly what it held before.
    SavedProfile original;
    for (const SavedProfile& p : model.profiles())
        if (p.id == *originalID) original = p;
    // Clearing the notice lets the wait below detect the end of the switch back through has_value.
    model.setNotice(std::nullopt);
    model.switchTo(original, true, ask);
    ASSERT_TRUE(waitUntil([&] { return model.notice().has_value(); }));
    EXPECT_EQ(model.activeProfileID(Agent::codex), originalID);
    EXPECT_EQ(readFileBytes(authPath).bytes, originalAuth);
    EXPECT_EQ(blocked.size(), 1u);
}

TEST(AppModelAccounts, WithoutACallbackARefusalBecomesTheNotice) {
    StartedModel m;
    AppModel& model = *m.model;
    (*m.world.processes)[Agent::codex] = {"1 codex", "2 codex"};
    // No ask callback is given, so the refusal goes into the notice, whose text begins with the
    // count of the two running processes.
    model.detach(Agent::codex, false);
    ASSERT_TRUE(waitUntil([&] { return model.notice().has_value(); }));
    EXPECT_EQ(model.notice()->rfind("Codex 还有 2 个进程在运行。", 0), 0u) << *model.notice();
    // The refused detach leaves the agent logged in.
    EXPECT_TRUE(model.identity(Agent::codex).loggedIn);

    // This agent's account operations are refused with a notice of their own; rfind(..., 0) == 0
    // is a prefix test.
    model.saveCurrent(Agent::gemini);
    ASSERT_TRUE(waitUntil([&] { return model.notice()->rfind("Gemini CLI 的账号切换暂不支持", 0) == 0; }));
}

TEST(AppModelAccounts, RenameTrimsAndIgnoresABlankName) {
    StartedModel m;
    AppModel& model = *m.model;
    const SavedProfile profile = model.profilesFor(Agent::claude).front();
    // Only a space, an ideographic space and a tab: after trimming the name is blank, so the
    // rename is dropped and no notice appears.
    model.renameProfile(profile, " \u3000\t");
    drain();
    EXPECT_FALSE(model.notice());
    model.renameProfile(profile, " 工作 ");
    ASSERT_TRUE(waitUntil([&] { return model.notice().has_value(); }));
    EXPECT_EQ(model.notice(), "已改名为「工作」");
    bool renamed = false;
    // Searches the model's profiles by id, because the local copy still carries the old label.
    for (const SavedProfile& p : model.profiles()) renamed |= p.id == profile.id && p.label == "工作";
    EXPECT_TRUE(renamed);
}

TEST(AppModelAccounts, OneProbeAtATimeAndAMissingClaudeIsReported) {
    StartedModel m;
    AppModel& model = *m.model;
    model.probeClaudeQuota();
    // A second call while the first probe runs is ignored, which probeCalls confirms below.
    model.probeClaudeQuota();
    // The flag is set within the call itself, before any background work has run.
    EXPECT_TRUE(model.probingClaude());
    ASSERT_TRUE(waitUntil([&] { return !model.probingClaude(); }));
    drain();
    EXPECT_EQ(m.world.probeCalls->load(), 1);
    // The fake world's default probe yields no result, which is reported with
    // AccountTexts::probeFailed.
    EXPECT_EQ(model.notice(), AccountTexts::probeFailed);
}

TEST(AppModelAccounts, AProbeResultIsStoredAndRead) {
    FakeWorld world;
    QuotaSnapshot found{Agent::claude, "probe@example.com", "max", world.now + 1, {{"5 小时", 42, 300, std::nullopt}},
                        std::nullopt};
    // The probe ignores the Locations it receives and returns the snapshot, whose time is one
    // second after the fake clock.
    world.probeResult = [found](const Locations&) { return std::optional<QuotaSnapshot>(found); };
    const std::string root = demoSandbox(world.now);
    AppModel model(sandboxOptions(root), world.services());
    model.start();
    // The probe starts only after the start-up indexing and loading have ended.
    ASSERT_TRUE(waitUntil([&] { return !model.indexing() && !model.loading(); }));
    model.probeClaudeQuota();
    ASSERT_TRUE(waitUntil([&] { return !model.probingClaude(); }));
    // A successful probe sets no notice.
    EXPECT_FALSE(model.notice());
    // The stored quota is read again in the background.
    EXPECT_TRUE(waitUntil([&] { return model.quotaFor(Agent::claude) == found; }));
}

}  // namespace
}  // namespace tolvane
