/*
 * Checks AccountTexts: the Chinese messages for switching, detaching, saving, deleting and
 * renaming profiles, the trimming of labels, and the lookups that choose an agent's profiles, the
 * active profile, an identity and the newest quota snapshot. The profile helper sets only id,
 * agent, label and identity key, leaving every other SavedProfile field at its default.
 */
#include <gtest/gtest.h>

#include "TolvaneApp/model/AccountTexts.hpp"

namespace tolvane {
namespace {

SavedProfile profile(std::string id, Agent agent, std::string label, std::string key = "") {
    SavedProfile p;
    p.id = std::move(id);
    p.agent = agent;
    p.label = std::move(label);
    p.identityKey = std::move(key);
    return p;
}

TEST(AccountTexts, MessagesOfTheOperations) {
    const SavedProfile work = profile("w", Agent::codex, "工作");
    const SavedProfile home = profile("h", Agent::codex, "home@example.com");
    struct Case {
        std::string text, expected;
    };
    const std::vector<Case> cases = {
        {AccountTexts::switched({work, std::nullopt, false}), "已切换到「工作」。新开的会话会用这个账号。"},
        {AccountTexts::switched({work, home, true}),
         "已切换到「工作」。新开的会话会用这个账号。之前的账号已自动存为「home@example.com」。"},
        {AccountTexts::switched({work, home, false}), "已切换到「工作」。新开的会话会用这个账号。"},
        {AccountTexts::detached(Agent::codex, std::nullopt),
         "Codex 现在是未登录状态。请在终端运行 codex login 登录另一个账号，再回来点「保存当前账号」。"},
        {AccountTexts::detached(Agent::claude, profile("c", Agent::claude, "个人")),
         "「个人」已存入档案。Claude Code 现在是未登录状态。请在终端运行 claude，然后输入 /login "
         "登录另一个账号，再回来点「保存当前账号」。"},
        {AccountTexts::saved(work), "已保存账号「工作」"},
        {AccountTexts::deleted(work), "已删除档案「工作」"},
        {AccountTexts::renamed("工作"), "已改名为「工作」"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(AccountTexts, LabelsLoseSpaceSeparatorsAndTabsButKeepLineBreaks) {
    // Ordinary, ideographic, no-break and em spaces and tabs are trimmed from both ends, an inner
    // space stays, and a trailing line break is kept.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"   ", ""},
        {" 工作 ", "工作"},
        {"\u3000工作\t", "工作"},
        {"\u00a0工 作\u2003", "工 作"},
        {"工作\n", "工作\n"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(AccountTexts::trimmedLabel(in), out) << in;
}

TEST(AccountTexts, LookupsKeepListOrderOnTies) {
    const std::vector<SavedProfile> profiles = {
        profile("1", Agent::claude, "b", "k1"), profile("2", Agent::codex, "a", "k2"),
        profile("3", Agent::claude, "a", "k3"), profile("4", Agent::claude, "b", "k1"),
    };
    std::vector<std::string> ids;
    for (const SavedProfile& p : AccountTexts::profilesFor(profiles, Agent::claude)) ids.push_back(p.id);
    // Only Claude's profiles, sorted by label with list order kept on ties: 3 (label a) comes
    // before 1 and 4 (both label b).
    EXPECT_EQ(ids, (std::vector<std::string>{"3", "1", "4"}));

    AccountIdentity claude;
    claude.agent = Agent::claude;
    claude.loggedIn = true;
    claude.identityKey = "k1";
    // Profiles 1 and 4 share key k1 and the first in the list wins; with no identity key nothing
    // is active.
    EXPECT_EQ(AccountTexts::activeProfileID({claude}, profiles, Agent::claude), "1");
    claude.identityKey.reset();
    EXPECT_EQ(AccountTexts::activeProfileID({claude}, profiles, Agent::claude), std::nullopt);
    // An agent with no entry gets a logged-out identity for that agent rather than none.
    EXPECT_FALSE(AccountTexts::identity({claude}, Agent::codex).loggedIn);
    EXPECT_EQ(AccountTexts::identity({claude}, Agent::codex).agent, Agent::codex);

    QuotaSnapshot older{Agent::codex, "a", std::nullopt, 10, {}, std::nullopt};
    QuotaSnapshot first{Agent::codex, "b", std::nullopt, 20, {}, std::nullopt};
    QuotaSnapshot second{Agent::codex, "c", std::nullopt, 20, {}, std::nullopt};
    // The highest fourth field wins; b and c tie at 20 and the earlier one, b, is taken, and an
    // agent with no snapshot gives an empty result.
    EXPECT_EQ(AccountTexts::newestQuota({older, first, second}, Agent::codex)->account, "b");
    EXPECT_FALSE(AccountTexts::newestQuota({older}, Agent::claude));
}

}  // namespace
}  // namespace tolvane
