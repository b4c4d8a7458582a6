#include <gtest/gtest.h>

#include <algorithm>

#include "TolvaneCore/alerts/UsageBaseline.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"
#include "tests/core/TempFiles.hpp"
#include "tests/core/ZoneGuard.hpp"

using namespace tolvane;
using testing_zone::ZoneGuard;

namespace {

// 2024-03-10 15:30:00 in Shanghai (UTC+8, no daylight saving time); local midnight is 1710000000.
constexpr double NOW = 1'710'055'800;
constexpr double MIDNIGHT = 1'710'000'000;
constexpr double DAY = 86'400;

std::string storePath(const std::string& name) {
    return temp_files::freshFolder("alert-inputs-" + name) + "/usage.sqlite";
}

// Stores one Claude Code call per timestamp, each with `tokens` input tokens, in session "s1".
void seed(UsageStore& store, const std::vector<std::pair<double, int64_t>>& calls) {
    FileScanResult result;
    result.task.path = "/logs/a.jsonl";
    result.task.agent = Agent::claude;
    result.newOffset = 1;
    SessionPatch session("s1");
    session.project = "/code/shop";
    result.sessions.emplace("s1", session);
    int64_t key = 1;
    for (const auto& [ts, tokens] : calls) {
        UsageEvent e;
        e.key = key++;
        e.session = "s1";
        e.timestamp = ts;
        e.model = "m";
        e.tokens.input = tokens;
        result.events.push_back(e);
    }
    ASSERT_EQ(store.apply(result), static_cast<int>(calls.size()));
}

std::vector<int64_t> sorted(std::vector<int64_t> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

TEST(AlertInputs, EmptyDatabase) {
    ZoneGuard zone("Asia/Shanghai");
    UsageStore store(storePath("empty"));
    const auto in = AlertInputs::load(store, NOW);
    EXPECT_EQ(in.now, NOW);
    EXPECT_TRUE(in.activity.empty());
    EXPECT_TRUE(in.hourlyHistory.empty());
    EXPECT_TRUE(in.dailyHistory.empty());
    EXPECT_TRUE(in.quotas.empty());
    EXPECT_EQ(in.todayTokens, 0);
    EXPECT_EQ(UsageBaseline(in), UsageBaseline{});
}

TEST(AlertInputs, WindowsOfTheFiveReads) {
    ZoneGuard zone("Asia/Shanghai");
    UsageStore store(storePath("windows"));
    seed(store, {
                    {NOW - 1800, 1},                    // 30 minutes ago: today and activity, no full hour yet
                    {NOW - 3600, 2},                    // exactly an hour ago: not yet history
                    {NOW - 3601, 4},                    // the hour before: history and today
                    {MIDNIGHT - 60, 8},                 // 23:59 yesterday: yesterday, not today
                    {MIDNIGHT - 14 * DAY, 16},          // the first instant of the fortnight
                    {MIDNIGHT - 14 * DAY + 8 * 3600, 128},  // the same local day, the next day in UTC
                    {MIDNIGHT - 14 * DAY - 1, 32},      // just before it
                    {NOW - DAY - 1, 64},                // just outside the activity window, yesterday
                });
    QuotaSnapshot older{Agent::codex, "a", std::nullopt, 100, {QuotaWindow{"主窗口", 10, 300, std::nullopt}}, {}};
    QuotaSnapshot newer{Agent::claude, "b", std::nullopt, 200, {}, {}};
    store.saveQuota(older);
    store.saveQuota(newer);

    const auto in = AlertInputs::load(store, NOW);
    std::vector<double> times;
    for (const auto& p : in.activity) times.push_back(p.ts);
    EXPECT_EQ(times, (std::vector<double>{MIDNIGHT - 60, NOW - 3601, NOW - 3600, NOW - 1800}));
    EXPECT_EQ(in.activity[0].project, "/code/shop");
    EXPECT_EQ(in.activity[0].tokens, 8);

    EXPECT_EQ(in.todayTokens, 1 + 2 + 4);
    // Yesterday holds the 23:59 call and the one just over a day ago (8 + 64); the fortnight's first
    // local day holds 16 + 128.
    EXPECT_EQ(sorted(in.dailyHistory), (std::vector<int64_t>{72, 144}));
    EXPECT_EQ(sorted(in.hourlyHistory), (std::vector<int64_t>{4, 8, 16, 64, 128}));
    ASSERT_EQ(in.quotas.size(), 2u);
    EXPECT_EQ(in.quotas[0], newer);
    EXPECT_EQ(in.quotas[1], older);
}

TEST(AlertInputs, BaselineNeedsActiveHoursAndDays) {
    ZoneGuard zone("Asia/Shanghai");
    struct Case {
        int hours;  // distinct hours of yesterday with a call
        int days;   // further distinct days, two days ago and earlier
        bool peakHour;
        bool typicalDay;
    };
    const Case cases[] = {
        {23, 0, false, false}, {24, 0, true, false}, {0, 4, false, false}, {0, 5, false, true}, {24, 4, true, true}};
    int n = 0;
    for (const auto& c : cases) {
        UsageStore store(storePath("baseline" + std::to_string(n++)));
        std::vector<std::pair<double, int64_t>> calls;
        for (int h = 0; h < c.hours; ++h) calls.emplace_back(MIDNIGHT - 3600 * (h + 1) + 5, 1000 + h);
        for (int d = 2; d < 2 + c.days; ++d) calls.emplace_back(MIDNIGHT - DAY * d + 5, 5000 + d);
        if (!calls.empty()) seed(store, calls);
        const UsageBaseline b(AlertInputs::load(store, NOW));
        EXPECT_EQ(b.activeHours, c.hours + c.days) << c.hours << "/" << c.days;
        EXPECT_EQ(b.activeDays, (c.hours > 0 ? 1 : 0) + c.days) << c.hours << "/" << c.days;
        EXPECT_EQ(b.peakHour.has_value(), c.peakHour) << c.hours << "/" << c.days;
        EXPECT_EQ(b.typicalDay.has_value(), c.typicalDay) << c.hours << "/" << c.days;
    }
}
