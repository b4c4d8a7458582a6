// The accounts page's pure rules by tables: the card presenter, the dialog texts, the running-tool
// message and the quota section's elements.
#include <gtest/gtest.h>

#include "TolvaneApp/model/AccountTexts.hpp"
#include "TolvaneApp/model/Fmt.hpp"
#include "TolvaneApp/pages/accounts/AccountRules.hpp"

namespace tolvane {
namespace {

using AccountRules::CardView;
using DS::Palette::Token;

// A fixed clock at 1.8e9 seconds keeps relative ages stable between runs.
constexpr double now = 1'800'000'000;

// Builds a profile saved two hours before the fixed clock, so its age text equals the one built in
// CardPresenter.
SavedProfile profile(std::string id, Agent agent, std::string label, std::string key,
                     std::optional<std::string> plan = std::nullopt) {
    SavedProfile p;
    p.id = std::move(id);
    p.agent = agent;
    p.label = std::move(label);
    p.identityKey = std::move(key);
    p.plan = std::move(plan);
    p.savedAt = now - 7200;
    return p;
}

// Builds an identity marked logged in; its detail is left at its default.
AccountIdentity loggedIn(Agent agent, std::optional<std::string> email, std::string key,
                         std::optional<std::string> plan = std::nullopt) {
    AccountIdentity i;
    i.agent = agent;
    i.loggedIn = true;
    i.email = std::move(email);
    i.identityKey = std::move(key);
    i.plan = std::move(plan);
    return i;
}

TEST(AccountRules, CardPresenter) {
    // The expected row detail is built with Fmt::relative for the same two-hour age, so the text
    // matches whatever that formatter yields.
    const std::string ago = "存于 " + Fmt::relative(now - 7200, now);
    const SavedProfile work = profile("W", Agent::claude, "work@example.com", "k-work", "max 20x");
    const SavedProfile home = profile("H", Agent::claude, "home", "k-home");
    // Builds a logged-out identity: it is never marked logged in, and only its agent and detail
    // line are set.
    AccountIdentity out;
    out.agent = Agent::claude;
    out.detail = "读不到登录文件";

    struct Case {
        const char* name;
        Agent agent;
        AccountIdentity identity;
        std::optional<std::string> activeID;
        std::vector<SavedProfile> profiles;
        bool hide;
        // Each case hands the card to its own checks, so a case only asserts the fields it is
        // about.
        std::function<void(const CardView&)> check;
    };
    const std::vector<Case> cases{
        {"logged out: dimmed, badge, tertiary line, buttons disabled, rows still listed", Agent::claude, out,
         std::nullopt, {home, work}, false,
         [&](const CardView& c) {
             EXPECT_EQ(c.glyphOpacity, 0.5);
             EXPECT_TRUE(c.loggedOutBadge);
             EXPECT_FALSE(c.planBadge);
             EXPECT_EQ(c.account, "没有检测到登录");
             EXPECT_EQ(c.accountColor, Token::inkTertiary);
             EXPECT_EQ(c.detail, "读不到登录文件");
             EXPECT_TRUE(c.showsButtons);
             EXPECT_FALSE(c.buttonsEnabled);
             EXPECT_EQ(c.saveLabel, "保存当前账号");
             // Logged out, both saved rows are still listed and neither is active, even though the
             // buttons are off.
             ASSERT_EQ(c.rows.size(), 2u);
             EXPECT_FALSE(c.rows[0].active || c.rows[1].active);
             EXPECT_EQ(c.rows[0].detail, ago);  // no plan: only the age
         }},
        {"the login has a profile: masked lines, the active row, 更新档案", Agent::claude,
         loggedIn(Agent::claude, "work@example.com", "k-work", "Claude Max 20x"), "W", {home, work}, true,
         [&](const CardView& c) {
             EXPECT_EQ(c.glyphOpacity, 1.0);
             EXPECT_EQ(c.planBadge, "Claude Max 20x");
             EXPECT_FALSE(c.loggedOutBadge);
             EXPECT_EQ(c.account, "w•••@•••.com");
             EXPECT_EQ(c.accountColor, Token::ink);
             EXPECT_TRUE(c.buttonsEnabled);
             EXPECT_EQ(c.saveLabel, "更新档案");
             // The heading counts the profiles passed in, here two.
             EXPECT_EQ(c.profilesHeading, "已保存的账号 · 2 个");
             EXPECT_FALSE(c.emptyNote);
             ASSERT_EQ(c.rows.size(), 2u);
             EXPECT_EQ(c.rows[1], (AccountRules::ProfileRowView{"W", "w•••@•••.com", true, "Claude Max 20x · 当前在用"}));
             EXPECT_FALSE(c.rows[0].active);
         }},
        {"logged in without an e-mail, no profiles", Agent::codex, loggedIn(Agent::codex, std::nullopt, "k"),
         std::nullopt, {}, false,
         [](const CardView& c) {
             // With no e-mail the account line falls back to 已登录; with no profiles the heading has
             // no count and the empty note shows.
             EXPECT_EQ(c.account, "已登录");
             EXPECT_EQ(c.profilesHeading, "已保存的账号");
             EXPECT_TRUE(c.emptyNote);
             EXPECT_TRUE(c.rows.empty());
         }},
        {"Gemini CLI: no buttons, no profile list, only the note", Agent::gemini,
         loggedIn(Agent::gemini, "g@example.com", "g", "Google 账号"), std::nullopt, {}, false,
         [](const CardView& c) {
             // For Gemini CLI the card offers no buttons and shows its own note instead of the
             // empty note, even though there are no profiles.
             EXPECT_FALSE(c.showsButtons);
             EXPECT_TRUE(c.geminiNote);
             EXPECT_FALSE(c.emptyNote);
             EXPECT_EQ(c.name, "Gemini CLI");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The arguments are the agent, the identity, the active profile id, the profile list, the
        // masking flag and the fixed clock.
        c.check(AccountRules::card(c.agent, c.identity, c.activeID, c.profiles, c.hide, now));
    }
}

TEST(AccountRules, OfTwoProfilesOfOneAccountTheFirstStoredIsActiveNotTheFirstShown) {
    // Stored order: "zeta" first; the card sorts by label, so "alpha" is shown first.
    const std::vector<SavedProfile> stored{profile("Z", Agent::codex, "zeta", "same"),
                                           profile("A", Agent::codex, "alpha", "same")};
    const std::vector<AccountIdentity> identities{loggedIn(Agent::codex, "x@example.com", "same")};
    // activeProfileID picks the match stored first, Z; the card then shows alpha first, so the
    // active flag must land on the second row.
    const auto active = AccountTexts::activeProfileID(identities, stored, Agent::codex);
    const CardView c = AccountRules::card(Agent::codex, identities[0], active,
                                          AccountTexts::profilesFor(stored, Agent::codex), false, now);
    ASSERT_EQ(c.rows.size(), 2u);
    EXPECT_EQ(c.rows[0].label, "alpha");
    EXPECT_FALSE(c.rows[0].active);
    EXPECT_TRUE(c.rows[1].active);
}

TEST(AccountRules, BlockedMessageCountsAllAndNamesTheFirstFour) {
    const std::string tail =
        "）。运行中的进程握着当前账号的刷新令牌：切换后它可能把旧账号写回去，或让两个账号都掉线。建议先退出它们再切换。";
    struct Case {
        std::vector<std::string> processes;
        std::string expected;
    };
    const std::vector<Case> cases{
        {{"11 codex"}, "检测到 1 个进程（11 codex" + tail},
        {{"1 a", "2 b", "3 c", "4 d"}, "检测到 4 个进程（1 a、2 b、3 c、4 d" + tail},
        {{"1 a", "2 b", "3 c", "4 d", "5 e", "6 <b>f</b>"}, "检测到 6 个进程（1 a、2 b、3 c、4 d" + tail},
    };
    for (const auto& c : cases) EXPECT_EQ(AccountRules::blockedMessage(c.processes), c.expected);
    EXPECT_EQ(AccountRules::blockedTitle(Agent::codex), "Codex 还在运行");
}

TEST(AccountRules, DeleteMessageAndMaskedTitles) {
    const SavedProfile p = profile("P", Agent::claude, "me@example.com", "k");
    const std::string onlyProfile = "只删除档案，不影响当前登录状态。";
    const std::string onlyCopy = "这个账号的令牌只存在这份档案里，删除后需要重新登录才能再用。";
    struct Case {
        std::optional<std::string> activeID;
        std::string expected;
    };
    // The delete message depends only on whether the profile is the active one: P gives
    // onlyProfile, while another ID or none gives onlyCopy.
    for (const auto& c : std::vector<Case>{{"P", onlyProfile}, {"OTHER", onlyCopy}, {std::nullopt, onlyCopy}})
        EXPECT_EQ(AccountRules::deleteMessage(p, c.activeID), c.expected);

    EXPECT_EQ(AccountRules::switchTitle(p, false), "切换到「me@example.com」？");
    EXPECT_EQ(AccountRules::switchTitle(p, true), "切换到「m•••@•••.com」？");
    EXPECT_EQ(AccountRules::deleteTitle(p, true), "删除档案「m•••@•••.com」？");
    EXPECT_EQ(AccountRules::detachTitle(Agent::claude), "卸下 Claude Code 的当前账号？");
    // rfind at position 0 equal to 0 is a starts-with check on the switch message.
    EXPECT_EQ(AccountRules::switchMessage(Agent::codex).rfind("会先把 Codex 当前账号的最新令牌存回档案", 0), 0u);
}

TEST(AccountRules, QuotaElements) {
    using AccountRules::QueryRow;
    using AccountRules::QuotaElements;
    const std::vector<QuotaWindow> windows{{"5 小时", 40, 300, now + 3600}, {"每周", 70, 10080, now + 86400}};
    // The Codex snapshot carries a note, yet the expected Codex elements never show it.
    const QuotaSnapshot codex{Agent::codex, "a", std::nullopt, now - 600, windows, "not shown for Codex"};
    const QuotaSnapshot codexEmpty{Agent::codex, "a", std::nullopt, now - 600, {}, std::nullopt};
    const QuotaSnapshot claude{Agent::claude, "a", std::nullopt, now - 600, windows, std::nullopt};
    const QuotaSnapshot claudeNote{Agent::claude, "a", std::nullopt, now - 600, {}, "读不出额度窗口"};
    // Every snapshot is ten minutes old, so the source line and the query hint share one age text.
    const std::string age = Fmt::relative(now - 600, now);
    const std::string hint = "会让本机的 claude 跑一次 /usage，不消耗额度";
    const std::string noWindows = "还没读到额度窗口——Codex 每次调用后会把它写进会话日志。";

    struct Case {
        const char* name;
        Agent agent;
        std::optional<QuotaSnapshot> snapshot;
        bool loggedIn, probing, sandbox;
        QuotaElements expected;
    };
    // For Codex, stored windows show even when logged out; logged in with an empty list gives the
    // no-windows note. For Claude, a logged-in account gets a query row that is enabled only
    // outside sandbox mode and when not probing, and a logged-out one shows nothing, even after a
    // query.
    const std::vector<Case> cases{
        {"Codex with windows, even logged out", Agent::codex, codex, false, false, false,
         {windows, "额度读自 Codex 会话日志，" + age + "的数据；用一次 Codex 就会更新。", std::nullopt}},
        {"Codex, empty window list, logged in", Agent::codex, codexEmpty, true, false, false, {{}, noWindows, std::nullopt}},
        {"Codex, nothing, logged out", Agent::codex, std::nullopt, false, false, false, {}},
        {"Claude never queried", Agent::claude, std::nullopt, true, false, false,
         {{}, std::nullopt, QueryRow{"查询额度", true, hint}}},
        {"Claude with windows, sandbox", Agent::claude, claude, true, false, true,
         {windows, std::nullopt, QueryRow{"查询额度", false, "上次查询 " + age}}},
        {"Claude note only, probing", Agent::claude, claudeNote, true, true, false,
         {{}, "读不出额度窗口", QueryRow{"查询中…", false, "上次查询 " + age}}},
        {"Claude logged out after a query", Agent::claude, claude, false, false, false, {}},
        {"Gemini CLI", Agent::gemini, std::nullopt, true, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QuotaElements got = AccountRules::quotaElements(c.agent, c.snapshot, c.loggedIn, c.probing, c.sandbox, now);
        EXPECT_EQ(got, c.expected);
        // empty() must agree with equality to a default QuotaElements in every case, including the
        // all-empty Codex, logged-out Claude and Gemini cases.
        EXPECT_EQ(got.empty(), c.expected == QuotaElements{});
    }
}

}  // namespace
}  // namespace tolvane
