/*
 * Table-driven GoogleTest checks for PlanName, which turns each agent's raw plan strings into
 * display names, shortens those names and maps billing types to a channel line, and for
 * Privacy::maskEmails. Each test builds a vector of inputs paired with expected outputs and loops
 * over it. Each check streams its input into the failure message so a failing row can be found.
 */
#include <gtest/gtest.h>

#include "TolvaneCore/accounts/PlanName.hpp"
#include "TolvaneCore/accounts/Privacy.hpp"

using namespace tolvane;
using std::nullopt;
using OptText = std::optional<std::string>;

// The raw plan is trimmed of spaces and tabs before it is mapped. A raw plan that is empty or only
// whitespace gives nullopt, and so does a tier given without a raw plan (row three, tier "20x").
TEST(PlanName, Display) {
    struct Case {
        Agent agent;
        OptText raw, tier, expected;
    };
    const std::vector<Case> cases = {
        {Agent::claude, " claude_pro\t", nullopt, "Claude Pro"},
        {Agent::claude, "  \t ", nullopt, nullopt},
        {Agent::claude, nullopt, "20x", nullopt},
        {Agent::claude, "claude_max", "default_claude_max_20x", "Claude Max 20x"},
        {Agent::codex, " PLUS ", nullopt, "ChatGPT Plus"},
        {Agent::gemini, "  Google One  ", nullopt, "Google One"},
        {Agent::gemini, "", nullopt, nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlanName::display(c.agent, c.raw, c.tier), c.expected) << c.raw.value_or("<none>");
    }
}

// The multiplier comes from the tier hint or from the raw plan itself, so "max_20x" with no tier
// still reads "Claude Max 20x". It is added only to Max: "Claude Team" with tier "20x" stays
// "Claude Team".
TEST(PlanName, Claude) {
    struct Case {
        std::string raw;
        OptText tier;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"claude_max", "default_claude_max_20x", "Claude Max 20x"},
        {"claude_max", "Tier_5X", "Claude Max 5x"},  // the hint is lower-cased
        {"claude_max", nullopt, "Claude Max"},
        {"max_20x", nullopt, "Claude Max 20x"},  // the raw plan is part of the hint
        {"CLAUDE_PRO", nullopt, "Claude Pro"},
        {"claude_team", nullopt, "Claude Team"},
        {"enterprise", nullopt, "Claude Enterprise"},
        {"claude_free", nullopt, "Claude Free"},
        {"claude_claude_pro", nullopt, "Claude Pro"},  // every "claude_" goes
        {"Claude Team", "20x", "Claude Team"},
        {"pro_plus", nullopt, "pro_plus"},  // unknown: unchanged, not capitalised
    };
    for (const auto& c : cases) EXPECT_EQ(PlanName::claude(c.raw, c.tier), c.expected) << c.raw;
}

// Known codes match without regard to case ("PLUS"), and whole families map to one name ("ent26"
// and "enterprise_x" both give Enterprise). A string that is not recognised comes back verbatim,
// whatever its case.
TEST(PlanName, ChatGPT) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"free", "ChatGPT Free"},
        {"PLUS", "ChatGPT Plus"},
        {"prolite", "ChatGPT Pro 100"},
        {"pro", "ChatGPT Pro 200"},
        {"promax", "ChatGPT Pro 500"},
        {"team", "ChatGPT Business"},
        {"self_serve_business_usage_based", "ChatGPT Business"},
        {"free_workspace", "ChatGPT Business Free"},
        {"ent26", "ChatGPT Enterprise"},
        {"enterprise_x", "ChatGPT Enterprise"},
        {"edu_pro", "ChatGPT Edu"},
        {"API Key", "API Key"},
        {"ChatGPT Whatever", "ChatGPT Whatever"},
        {"api key", "api key"},
        {"Plus Trial", "Plus Trial"},
    };
    for (const auto& [raw, expected] : cases) EXPECT_EQ(PlanName::chatGPT(raw), expected) << raw;
}

// shortName drops a leading "Claude " or "ChatGPT " only when a whole character follows, so a bare
// prefix or another vendor's name is returned unchanged.
TEST(PlanName, ShortNameAndBillingChannel) {
    const std::vector<std::pair<std::string, std::string>> shorts = {
        {"Claude Max 20x", "Max 20x"},  {"ChatGPT Plus", "Plus"},     {"Claude ", "Claude "},
        {"ChatGPT ", "ChatGPT "},       {"Google 账号", "Google 账号"}, {"API Key", "API Key"},
        {"Claude \xCC\x81", "Claude \xCC\x81"},  // a combining mark joins the space: no whole character follows
    };
    for (const auto& [name, expected] : shorts) EXPECT_EQ(PlanName::shortName(name), expected) << name;

    // billingChannel matches case-sensitively ("Apple_subscription" gives nullopt), and an empty
    // or absent type gives nullopt.
    const std::vector<std::pair<OptText, OptText>> channels = {
        {"apple_subscription", "通过 App Store 订阅"},
        {"Apple_subscription", nullopt},
        {"google_play", "通过 Google Play 订阅"},
        {"google_play_subscription", "通过 Google Play 订阅"},
        {"stripe_subscription", "通过官网订阅"},
        {"", nullopt},
        {nullopt, nullopt},
    };
    for (const auto& [type, expected] : channels) EXPECT_EQ(PlanName::billingChannel(type), expected);
}

// Each address keeps the first character of its local part and its last domain label, with the
// rest replaced by "•••". Text around the address, including non-ASCII text, is kept.
TEST(Privacy, MaskEmails) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"alice@example.com", "a•••@•••.com"},
        {"from bob.x@mail.corp.co.uk to c@d.io!", "from b•••@•••.uk to c•••@•••.io!"},
        {"éa@b.com", "éa•••@•••.com"},  // the pattern is ASCII: the match starts at "a"
        {"no address @ here.", "no address @ here."},
        {"x@y.c", "x@y.c"},  // a one-letter top-level label is not an address
        {"", ""},
        {"账号 z9@q.org（默认）", "账号 z•••@•••.org（默认）"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(Privacy::maskEmails(text), expected) << text;
}
