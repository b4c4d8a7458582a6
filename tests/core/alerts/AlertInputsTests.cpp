#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "TolvaneCore/alerts/UsageBaseline.hpp"
#include "TolvaneCore/base/FastTime.hpp"
#include "TolvaneCore/base/SQLite.hpp"
#include "TolvaneCore/base/TimeZone.hpp"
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

// Stores one Claude Code call per timestamp with its counters, in session "s1".
void seedTokens(UsageStore& store, const std::vector<std::pair<double, Tokens>>& calls) {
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
        e.tokens = tokens;
        result.events.push_back(e);
    }
    ASSERT_EQ(store.apply(result), static_cast<int>(calls.size()));
}

// Stores one Claude Code call per timestamp, each with `tokens` input tokens, in session "s1".
void seed(UsageStore& store, const std::vector<std::pair<double, int64_t>>& calls) {
    std::vector<std::pair<double, Tokens>> withTokens;
    for (const auto& [ts, tokens] : calls) withTokens.emplace_back(ts, Tokens{tokens, 0, 0, 0, 0, 0});
    seedTokens(store, withTokens);
}

// The token totals of the non-empty buckets of calls with from <= ts < to, by bucket, straight from SQL.
std::vector<int64_t> plainBuckets(const std::string& path, int64_t seconds, double from, double to, int64_t offset) {
    SQLiteDB db(path, SQLiteDB::Mode::readOnly);
    const std::string bucket =
        "CAST((ts + " + std::to_string(offset) + ") / " + std::to_string(seconds) + " AS INTEGER)";
    Statement stmt = db.prepare("SELECT " + bucket + " AS b, SUM(input + output + cache_read + cache_write) FROM events"
                                " WHERE ts >= ? AND ts < ? GROUP BY b ORDER BY b");
    stmt.bindRange(std::vector<SqlValue>{SqlValue(from), SqlValue(to)});
    std::vector<int64_t> totals;
    while (sqlite3_step(stmt.stmt()) == SQLITE_ROW) totals.push_back(sqlite3_column_int64(stmt.stmt(), 1));
    return totals;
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

// The hours, days and today come from one read of the events; they must equal what a separate read of
// each window gives: random calls, many of them on the windows' edges and on local hour and day
// boundaries, in zones with a fixed offset, a quarter-hour offset, and on the day summer time begins.
TEST(AlertInputs, OneReadGivesWhatSeparateReadsGive) {
    struct Case {
        const char* zone;
        double now;
    };
    const Case cases[] = {
        {"Asia/Shanghai", NOW},
        {"Asia/Kathmandu", NOW + 1234.5},
        {"America/New_York", 1'710'099'000},  // 15:30 on the day the clocks went forward
        {"Europe/Berlin", 1'711'890'000},     // 15:00 the day after they went forward
    };
    int n = 0;
    for (const auto& c : cases) {
        ZoneGuard zone(c.zone);
        const TimeZone tz = TimeZone::current();
        const double midnight = FastTime::date(FastTime::dayKey(c.now, tz), tz);
        const int64_t offset = tz.offsetAt(c.now);
        const double start = midnight - 14 * DAY;
        std::mt19937_64 random(static_cast<uint64_t>(n) + 7);
        std::uniform_real_distribution<double> when(start - DAY, c.now + 3600);
        std::uniform_int_distribution<int64_t> count(0, 5000);
        std::vector<std::pair<double, Tokens>> calls;
        const double edges[] = {start, midnight, c.now - 3600, c.now + 1, c.now};
        for (double edge : edges)
            for (double nudge : {-0.001, 0.0, 0.001}) calls.emplace_back(edge + nudge, Tokens{});
        for (int i = 0; i < 400; ++i) {
            double ts = when(random);
            // Every fourth call on a whole local hour, give or take a millisecond.
            if (i % 4 == 0) ts = std::floor((ts + offset) / 3600) * 3600 - offset + (i % 3 - 1) * 0.001;
            calls.emplace_back(ts, Tokens{});
        }
        for (auto& [ts, tokens] : calls)
            tokens = Tokens{count(random), count(random), count(random), count(random), count(random), count(random)};
        const std::string path = storePath("one-read" + std::to_string(n++));
        UsageStore store(path);
        seedTokens(store, calls);

        const auto in = AlertInputs::load(store, c.now);
        EXPECT_EQ(in.hourlyHistory, plainBuckets(path, 3'600, start, c.now - 3'600, offset)) << c.zone;
        EXPECT_EQ(in.dailyHistory, plainBuckets(path, 86'400, start, midnight, offset)) << c.zone;
        int64_t today = 0;
        for (int64_t total : plainBuckets(path, 172'800, midnight, c.now + 1, offset)) today += total;
        EXPECT_EQ(in.todayTokens, today) << c.zone;
        EXPECT_GE(in.hourlyHistory.size(), 24u) << c.zone;  // the ledger fills the windows
        EXPECT_GE(in.dailyHistory.size(), 14u) << c.zone;
    }
}
