/*
 * Pins the text helpers AlertEngine puts into messages: token counts, durations, quota and project
 * names, plus the percentile of a history. Each test is table-driven, with cases on every unit
 * boundary and on NaN, infinities and extreme integers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TolvaneCore/alerts/AlertEngine.hpp"

using namespace tolvane;

TEST(AlertFormat, Tokens) {
    // Counts below 10,000 stay plain. 万 carries one decimal up to 1,000,000, where 999,999 rounds
    // to 100.0. Whole 万 run below 1 亿, and 亿 carries two decimals below 100 亿, whole beyond.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"},
        {9'999, "9999"},
        {-9'999, "-9999"},
        {10'000, "1.0 万"},
        {12'000, "1.2 万"},
        {999'999, "100.0 万"},
        {1'000'000, "100 万"},
        {99'999'999, "10000 万"},
        {-12'000, "-1.2 万"},
        {100'000'000, "1.00 亿"},
        {125'000'000, "1.25 亿"},
        {9'999'999'999, "100.00 亿"},
        {10'000'000'000, "100 亿"},
        {INT64_MAX, "92233720369 亿"},
    };
    for (const auto& [count, text] : cases) EXPECT_EQ(AlertEngine::tokens(count), text) << count;
}

TEST(AlertFormat, Duration) {
    const double inf = std::numeric_limits<double>::infinity();
    // Whole minutes rounded down, never below 1, which covers negatives, NaN and -inf. Minutes
    // follow hours at 5 h 59 but not at 47 h 59; from 48 h the units are days and hours.
    const std::pair<double, const char*> cases[] = {
        {0, "1 分钟"},
        {-500, "1 分钟"},
        {119.9, "1 分钟"},
        {120, "2 分钟"},
        {3599, "59 分钟"},
        {3600, "1 小时"},
        {5400, "1 小时 30 分"},
        {12'000, "3 小时 20 分"},
        {21'599, "5 小时 59 分"},
        {21'600, "6 小时"},
        {2879 * 60.0, "47 小时"},
        {2880 * 60.0, "2 天"},
        {180'000, "2 天 2 小时"},
        {std::nan(""), "1 分钟"},
        {-inf, "1 分钟"},
        {inf, "6405119470038038 天 18 小时"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(AlertEngine::duration(seconds), text) << seconds;
}

TEST(AlertFormat, QuotaAndProjectNames) {
    EXPECT_EQ(AlertEngine::quotaName(Agent::claude, "5 小时"), "Claude Code 的 5 小时额度");
    EXPECT_EQ(AlertEngine::quotaName(Agent::codex, "主窗口"), "Codex 的主窗口额度");
    // A space follows 的 before 5, 五 and ½, but not before 主 or a stray byte.
    EXPECT_EQ(AlertEngine::quotaName(Agent::codex, "五小时"), "Codex 的 五小时额度");  // a CJK numeral
    EXPECT_EQ(AlertEngine::quotaName(Agent::gemini, "½ day"), "Gemini CLI 的 ½ day额度");
    EXPECT_EQ(AlertEngine::quotaName(Agent::gemini, ""), "Gemini CLI 的额度");
    EXPECT_EQ(AlertEngine::quotaName(Agent::gemini, "\xff"), "Gemini CLI 的\xff额度");

    const std::pair<const char*, const char*> paths[] = {
        {"/Users/me/code/shop", "shop"}, {"/Users/me/code/shop/", "shop"}, {"shop", "shop"}, {"a//b", "b"},
        {"/", "/"},                     {"///", "/"},                     {"", "未知项目"},
    };
    for (const auto& [path, name] : paths) EXPECT_EQ(AlertEngine::projectName(path), name) << path;
}

TEST(AlertFormat, Percentile) {
    std::vector<int64_t> ramp24, ramp10;
    for (int i = 0; i < 24; ++i) ramp24.push_back(100 - i);  // unsorted on purpose
    for (int i = 0; i < 10; ++i) ramp10.push_back(i * 10);
    struct Case {
        std::vector<int64_t> values;
        double p;
        int64_t expected;
    };
    // The cases fit sorting ascending and taking index floor(p × n), clamped, with NaN taking the
    // first. For example, 0.9 × 24 = 21.6 gives index 21, and 0.9 × 10 = 9 gives 90.
    const Case cases[] = {
        {{5, 1, 3}, 0.5, 3},   {{}, 0.9, 0},          {{7}, 0.9, 7},         {ramp24, 0.9, 98},  // index 21
        {ramp10, 0.9, 90},    {{1, 2, 3, 4, 5, 6}, 0.5, 4}, {{4, 2}, -1, 2}, {{4, 2}, 5, 4},
        {{4, 2}, std::nan(""), 2},
    };
    for (const auto& c : cases) EXPECT_EQ(AlertEngine::percentile(c.values, c.p), c.expected) << c.p;
}
