/*
 * Tests for deriveToolCard, which builds a tool's card state from an agent, its optional usage
 * summary, its account identity, its saved profiles, the active profile id, an optional quota
 * snapshot and a masking flag. Small builders make logged-in and logged-out identities, a usage
 * summary and saved Claude profiles. A table test checks which cards are active and which rows and
 * account blocks they show. Two focused tests then cover the week row's fallbacks, and the quota
 * meters, profile rows and email masking.
 */
#include <gtest/gtest.h>

#include "TolvaneApp/shell/ToolCardState.hpp"

namespace tolvane {
namespace {

// A logged-in identity with a fixed identity key; the default plan gives the plan badge a full
// name to show unmasked.
AccountIdentity login(Agent agent, std::string email = "mira@example.com", std::optional<std::string> plan = "Claude Max 20x") {
    AccountIdentity i;
    i.agent = agent;
    i.loggedIn = true;
    i.email = std::move(email);
    i.plan = std::move(plan);
    i.identityKey = "key";
    return i;
}

// Only the agent is set, so the identity relies on AccountIdentity's defaults to read as logged
// out.
AccountIdentity loggedOut(Agent agent) {
    AccountIdentity i;
    i.agent = agent;
    return i;
}

// A summary whose week cost, today cost and the last day of dailyCost all equal cost, so used(3,
// 1.5) shows "$1.50" as today's cost; the token series ends 500 then 1000 for the sparkline
// fallback.
ToolSummary used(int64_t calls, double cost, int64_t unpriced = 0) {
    ToolSummary s;
    s.week.calls = calls;
    s.week.cost = cost;
    s.week.unpricedTokens = unpriced;
    s.week.tokens.input = 1000;
    s.today.cost = cost;
    s.dailyCost = {0, 0, 0, 0, 0, 0, cost};
    s.dailyTokens = {0, 0, 0, 0, 0, 500, 1000};
    return s;
}

// Every saved profile here is a Claude profile, and the plan stays empty unless given.
SavedProfile profile(std::string id, std::string label, std::optional<std::string> plan = std::nullopt) {
    SavedProfile p;
    p.id = std::move(id);
    p.agent = Agent::claude;
    p.label = std::move(label);
    p.plan = std::move(plan);
    return p;
}

// Each row names the inputs and, for active cards only, the expected week row, accounts block,
// heading, login line, today cost, save hint and not-in-profiles warning.
TEST(ToolCard, FormsAndBlocks) {
    struct Case {
        const char* name;
        Agent agent;
        std::optional<ToolSummary> summary;
        AccountIdentity identity;
        std::vector<SavedProfile> profiles;
        std::optional<std::string> activeID;
        bool active, weekRow, block;
        std::string heading, login, today;
        bool hint, warning;
    } cases[] = {
        {"never used", Agent::codex, std::nullopt, loggedOut(Agent::codex), {}, {}, false, false, false, "", "", "", false, false},
        {"logged out with calls", Agent::claude, used(3, 1.5), loggedOut(Agent::claude), {}, {}, true, true, false, "", "未登录", "$1.50", false, false},
        {"logged in, no calls", Agent::claude, std::nullopt, login(Agent::claude), {}, {}, true, false, true, "账号", "mira@example.com", "$0.00", true, false},
        {"gemini", Agent::gemini, used(2, 1), login(Agent::gemini), {}, {}, true, true, false, "", "mira@example.com", "$1.00", false, false},
        {"two profiles, none matching", Agent::claude, std::nullopt, login(Agent::claude), {profile("A", "a"), profile("B", "b")}, {}, true, false, true, "账号 · 2 个", "mira@example.com", "$0.00", false, true},
        {"logged out with profiles", Agent::claude, std::nullopt, loggedOut(Agent::claude), {profile("A", "a")}, {}, true, false, true, "账号 · 1 个", "未登录", "$0.00", false, false},
    };
    // Every case runs without a quota snapshot and with masking off, so no meters and no "•••"
    // appear here.
    for (const Case& c : cases) {
        const ToolCardState s = deriveToolCard(c.agent, c.summary, c.identity, c.profiles, c.activeID, std::nullopt, false);
        EXPECT_EQ(s.active, c.active) << c.name;
        // An inactive card's other fields are not compared, so the "never used" row leaves them
        // empty.
        if (!c.active) continue;
        EXPECT_EQ(s.weekRow, c.weekRow) << c.name;
        EXPECT_EQ(s.accountsBlock, c.block) << c.name;
        EXPECT_EQ(s.accountsHeading, c.heading) << c.name;
        EXPECT_EQ(s.loginLine, c.login) << c.name;
        EXPECT_EQ(s.todayCost, c.today) << c.name;
        EXPECT_EQ(s.saveHint, c.hint) << c.name;
        EXPECT_EQ(s.notInProfiles, c.warning) << c.name;
    }
}

// With no daily costs, a week cost of 0 and 1000 unpriced tokens, the sparkline takes the daily
// token series, the cost reads as a dash and the week is told in tokens and calls.
TEST(ToolCard, WeekRowFallsBackToTokensAndDashes) {
    ToolSummary s = used(4, 0, 1000);
    s.dailyCost = {};
    const ToolCardState card = deriveToolCard(Agent::codex, s, loggedOut(Agent::codex), {}, {}, std::nullopt, false);
    EXPECT_EQ(card.sparkline, (std::vector<double>{0, 0, 0, 0, 0, 500, 1000}));
    EXPECT_EQ(card.weekCost, "—");
    EXPECT_EQ(card.weekTokens, "1000 token");
    EXPECT_EQ(card.calls, "4 次调用");
}

// Profile A's label is the logged-in email and A is the active id, so it is the active row and no
// not-in-profiles warning appears; masking is on, so the emails carry "•••".
TEST(ToolCard, MetersRowsAndMasking) {
    QuotaSnapshot quota;
    quota.windows = {QuotaWindow{"5 小时", 37, 300, std::nullopt}, QuotaWindow{"每周", 58, std::nullopt, std::nullopt}};
    const auto rows = std::vector<SavedProfile>{profile("A", "mira@example.com", "max"), profile("B", "b")};
    const ToolCardState card = deriveToolCard(Agent::claude, used(1, 1), login(Agent::claude), rows, std::string("A"), quota, true);
    ASSERT_EQ(card.meters.size(), 2u);
    EXPECT_EQ(card.meters[0].label, "5 小时");
    EXPECT_NE(card.loginLine.find("•••"), std::string::npos);
    EXPECT_EQ(card.planBadge, "Claude Max 20x");  // plans are not masked
    ASSERT_EQ(card.rows.size(), 2u);
    EXPECT_TRUE(card.rows[0].active);
    EXPECT_NE(card.rows[0].label.find("•••"), std::string::npos);
    EXPECT_FALSE(card.rows[1].active);
    EXPECT_FALSE(card.notInProfiles);
    ASSERT_TRUE(card.rows[0].plan);
    // rfind with position 0 is a prefix test: the row shows the plan as saved ("max"), without the
    // "Claude " prefix.
    EXPECT_EQ(card.rows[0].plan->rfind("Claude ", 0), std::string::npos);  // the short name
    // An empty quota snapshot yields no meters, just as a missing one does.
    EXPECT_TRUE(deriveToolCard(Agent::claude, used(1, 1), login(Agent::claude), {}, {}, QuotaSnapshot{}, false).meters.empty());
}

}  // namespace
}  // namespace tolvane
