/*
 * Checks the shared record types: agent raw values and names, the six token counters with their
 * sums, the JSON forms of Tokens and QuotaSnapshot, and Brand::hostOf. Sums are expected to clamp
 * at the int64 ends rather than wrap. Each JSON reader is expected to refuse a wrong shape with an
 * empty optional.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TolvaneCore/base/Brand.hpp"
#include "TolvaneCore/records/UsageRecords.hpp"

using namespace tolvane;
using nlohmann::json;

// Only 1 to 3 are valid raw values; 2 is Agent::codex, the same number QuotaSnapshot's JSON
// carries for it below.
TEST(Agent, RawValuesSlugsAndOrder) {
    for (int64_t bad : {0, -1, 4, 1000}) EXPECT_FALSE(agentFromRaw(bad)) << bad;
    EXPECT_EQ(agentFromRaw(2), Agent::codex);
    ASSERT_EQ(AgentInfo::allCases.size(), 3u);
    EXPECT_EQ(AgentInfo::allCases[0], Agent::claude);
    EXPECT_EQ(AgentInfo::allCases[2], Agent::gemini);
    EXPECT_EQ(slug(Agent::gemini), "gemini");
    EXPECT_EQ(displayName(Agent::gemini), "Gemini CLI");
    EXPECT_EQ(displayName(Agent::claude), "Claude Code");
}

// Fields in order are input, output, cacheRead, the fourth counter, cacheWrite1h and reasoning.
// total is 10 + 5 + 20 + 3 = 38, context drops output for 10 + 20 + 3 = 33, and the hit rate is
// cacheRead over context. The last two counters are parts of others and are never added.
TEST(Tokens, SumsLeaveOutTheParts) {
    Tokens t{10, 5, 20, 3, 2, 4};
    EXPECT_EQ(t.total(), 38);
    EXPECT_EQ(t.context(), 33);
    ASSERT_TRUE(t.cacheHitRate());
    EXPECT_DOUBLE_EQ(*t.cacheHitRate(), 20.0 / 33.0);

    // isZero follows total, so counts held only in the two part counters still read as zero.
    EXPECT_TRUE((Tokens{0, 0, 0, 0, 0, 7}).isZero());
    EXPECT_TRUE((Tokens{0, 0, 0, 0, 7, 0}).isZero());
    EXPECT_FALSE(Tokens{}.cacheHitRate());

    Tokens sum = t + Tokens{1, 1, 1, 1, 1, 1};
    EXPECT_EQ(sum, (Tokens{11, 6, 21, 4, 3, 5}));
    sum += t;
    EXPECT_EQ(sum.cacheWrite1h, 5);
    EXPECT_EQ(sum.reasoning, 9);
}

TEST(Tokens, SumsOfAbsurdCountersStopAtTheRangeEnds) {
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    constexpr int64_t min = std::numeric_limits<int64_t>::min();
    struct Case {
        Tokens tokens;
        int64_t total, context;
    };
    // In the last case total is max + 1 + min = 0, and context, which leaves out output, is max +
    // min = -1. Both hold only if the exact sum is taken before clamping.
    const Case cases[] = {
        {{max, 1, 0, 0, 0, 0}, max, max},
        {{1, max, max, 0, 0, 0}, max, max},
        {{0, 0, max, max, 0, 0}, max, max},
        {{min, -1, 0, 0, 0, 0}, min, min},
        {{max, 1, min, 0, 0, 0}, 0, -1},  // exactly zero, though the first two alone overflow
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.tokens.total(), c.total) << c.tokens.input << " " << c.tokens.output;
        EXPECT_EQ(c.tokens.context(), c.context) << c.tokens.input << " " << c.tokens.output;
        EXPECT_EQ(c.tokens.isZero(), c.total == 0);
    }

    // += clamps each field on its own: max + 1 stays max, max - 1 + 3 stops at max, and min - 6
    // stays min.
    Tokens sum{max, 1, max - 1, 0, max, min};
    sum += Tokens{1, 2, 3, 4, 5, -6};
    EXPECT_EQ(sum, (Tokens{max, 3, max, 4, max, min}));
}

TEST(Tokens, JSONRoundTripAndRequiredCounters) {
    Tokens t{10, 5, 20, 3, 2, 4};
    auto back = Tokens::fromJSON(t.toJSON());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, t);
    json missing = t.toJSON();
    missing.erase("reasoning");
    EXPECT_FALSE(Tokens::fromJSON(missing));
    json fractional = t.toJSON();
    fractional["input"] = 1.5;
    EXPECT_FALSE(Tokens::fromJSON(fractional));
}

TEST(QuotaSnapshot, JSONForms) {
    QuotaSnapshot s{Agent::codex, "acct", std::string("Plus"), 1700000000.5,
                    {QuotaWindow{"5 小时", 42.5, 300, 1700003600.0}, QuotaWindow{"每周", 3, {}, {}}},
                    std::nullopt};
    auto text = s.toJSONText();
    ASSERT_TRUE(text);
    auto back = QuotaSnapshot::fromJSONText(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);

    // Unset optionals are left out rather than written as null, so a bare window has two members.
    // The agent is written as its raw integer.
    auto bare = QuotaWindow{"w", 1}.toJSON();
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->size(), 2u);
    EXPECT_FALSE(json::parse(*text).contains("note"));
    EXPECT_EQ(json::parse(*text)["agent"], 2);

    struct Case {
        const char* name;
        const char* text;
        bool reads;
    };
    const Case cases[] = {
        {"null optionals are absent",
         R"({"agent":1,"account":"a","observedAt":1,"plan":null,"windows":[{"label":"w","usedPercent":1,"windowMinutes":null}]})",
         true},
        {"unknown members are ignored", R"({"agent":1,"account":"a","observedAt":1,"windows":[],"extra":[1]})", true},
        {"integer observedAt", R"({"agent":3,"account":"a","observedAt":5,"windows":[]})", true},
        {"missing windows", R"({"agent":1,"account":"a","observedAt":1})", false},
        {"agent out of range", R"({"agent":4,"account":"a","observedAt":1,"windows":[]})", false},
        {"agent as slug", R"({"agent":"claude","account":"a","observedAt":1,"windows":[]})", false},
        {"fractional windowMinutes",
         R"({"agent":1,"account":"a","observedAt":1,"windows":[{"label":"w","usedPercent":1,"windowMinutes":1.5}]})",
         false},
        {"bad window", R"({"agent":1,"account":"a","observedAt":1,"windows":[{"usedPercent":1}]})", false},
        {"mistyped plan", R"({"agent":1,"account":"a","observedAt":1,"windows":[],"plan":5})", false},
        {"not JSON", R"({"agent":)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(QuotaSnapshot::fromJSONText(c.text).has_value(), c.reads) << c.name;
}

// JSON has no NaN or infinity, so any non-finite double in the snapshot or in a window makes
// writing fail.
TEST(QuotaSnapshot, WritingFailsOnNonFiniteNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QuotaSnapshot ok{Agent::claude, "a", {}, 1, {QuotaWindow{"w", 1}}, {}};
    EXPECT_TRUE(ok.toJSONText());
    auto badUsed = ok;
    badUsed.windows[0].usedPercent = nan;
    auto badObserved = ok;
    badObserved.observedAt = inf;
    auto badReset = ok;
    badReset.windows[0].resetsAt = -inf;
    for (const auto& s : {badUsed, badObserved, badReset}) EXPECT_FALSE(s.toJSONText());
}

TEST(QuotaSnapshot, WindowOrderMatters) {
    QuotaWindow a{"a", 1}, b{"b", 2};
    QuotaSnapshot s1{Agent::claude, "x", {}, 1, {a, b}, {}};
    QuotaSnapshot s2{Agent::claude, "x", {}, 1, {b, a}, {}};
    EXPECT_NE(s1, s2);
}

TEST(Brand, HostOfAddress) {
    EXPECT_EQ(Brand::name, "Tolvane");
    EXPECT_EQ(Brand::bundleID, "com.mevra.tolvane");
    EXPECT_EQ(Brand::version, "0.1.0");
    // hostOf drops the scheme, user, port, path and query. Text without a scheme, or a scheme with
    // an empty host, comes back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"https://tolvane.example.org/path?q=1", "tolvane.example.org"},
        {"https://user@host.example:8443/", "host.example"},
        {"tolvane.example.org", "tolvane.example.org"},
        {"file:///tmp/x", "file:///tmp/x"},
        {"", ""},
    };
    for (const auto& [url, host] : cases) EXPECT_EQ(Brand::hostOf(url), host) << url;
    EXPECT_FALSE(Brand::websiteHost().empty());
}
