/*
 * Exercises AlertEngine::evaluate one rule family at a time. Each test starts from noRules(),
 * enables the family it checks, builds AlertInputs with the helpers below, and compares the raised
 * alerts' ids, severities, values, thresholds and Chinese messages. Cases sit just on either side
 * of each limit: history length, threshold, gap between calls and quota percentage. FinalOrder
 * then runs AlertRules::standard() so that every family fires together and their combined order is
 * fixed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "TolvaneCore/alerts/AlertEngine.hpp"
#include "tests/core/ZoneGuard.hpp"

using namespace tolvane;
using testing_zone::ZoneGuard;

namespace {

// Every input is built around this fixed instant, so ids taken from dates or reset times stay
// stable.
constexpr double NOW = 1'700'000'000;  // 2023-11-14 22:13:20 UTC

// The fifth ActivityPoint field is always false here. An empty project is what the spike message
// reports as 未知项目.
ActivityPoint call(int64_t session, double ts, int64_t tokens, std::string project = "", std::string title = "",
                   Agent agent = Agent::claude) {
    return ActivityPoint{session, agent, std::move(project), std::move(title), false, ts, tokens};
}

// Turns off all six families, so a test sees only the family it re-enables; FinalOrder shows these
// rules raise nothing.
AlertRules noRules() {
    AlertRules r;
    r.spike.enabled = r.daily.enabled = r.longRun.enabled = r.projects.enabled = false;
    r.fiveHour.enabled = r.weekly.enabled = false;
    return r;
}

// Fills hourlyHistory with `hours` copies of one value, so the peak the spike rule derives is that
// value.
AlertInputs inputs(std::vector<ActivityPoint> activity = {}, size_t hours = 0, int64_t hourValue = 0) {
    AlertInputs in;
    in.now = NOW;
    in.activity = std::move(activity);
    in.hourlyHistory.assign(hours, hourValue);
    return in;
}

QuotaSnapshot snapshot(Agent agent, double observedAt, std::vector<QuotaWindow> windows) {
    return QuotaSnapshot{agent, "acct", std::nullopt, observedAt, std::move(windows), std::nullopt};
}

std::vector<std::string> ids(const std::vector<UsageAlert>& alerts) {
    std::vector<std::string> out;
    for (const auto& a : alerts) out.push_back(a.id);
    return out;
}

}  // namespace

TEST(AlertEngine, Spike) {
    struct Case {
        const char* name;
        std::vector<ActivityPoint> calls;
        size_t hours;
        int64_t peak;
        std::optional<AlertSeverity> severity;
        const char* message;
        double threshold;
    };
    // Calls at NOW-100 and exactly NOW-3600 fall in the 60-minute window and NOW-3601 does not, so
    // the total is 18M + 12M = 30M. Twenty-four hours of 10M give a 10M peak and a 20M threshold,
    // hence 3.0 times; shop supplies 18M/30M = 60%.
    const std::vector<ActivityPoint> worked{call(1, NOW - 100, 18'000'000, "/code/shop"),
                                            call(2, NOW - 3600, 12'000'000, "/code/blog"),
                                            call(3, NOW - 3601, 500'000'000, "/code/old")};
    // Critical needs more than twice the threshold (40,000,001 against 20M). Exactly the threshold
    // raises nothing, and 23 hours of history are too few. A top project at 9,975,000 of 25M
    // (39.9%) drops the project clause. With a 20M peak the threshold is 30M, and 31M is 1.55
    // times, shown as 1.6.
    const Case cases[] = {
        {"worked example", worked, 24, 10'000'000, AlertSeverity::warning,
         "最近 60 分钟用了 3000 万 token，是你平时高峰（1000 万）的 3.0 倍。其中 60% 来自 shop。", 20'000'000},
        {"too little history", worked, 23, 10'000'000, std::nullopt, nullptr, 0},
        {"critical", {call(1, NOW, 40'000'001, "/x/shop")}, 24, 10'000'000, AlertSeverity::critical, nullptr, 2e7},
        {"twice the threshold", {call(1, NOW, 40'000'000, "/x/shop")}, 24, 10'000'000, AlertSeverity::warning,
         nullptr, 2e7},
        {"exactly the threshold", {call(1, NOW, 20'000'000, "/x/shop")}, 24, 10'000'000, std::nullopt, nullptr, 0},
        {"top project below 40%",
         {call(1, NOW, 9'975'000, "/w/a"), call(2, NOW, 7'525'000, "/w/b"), call(3, NOW, 7'500'000, "/w/c")},
         24, 10'000'000, AlertSeverity::warning, "最近 60 分钟用了 2500 万 token，是你平时高峰（1000 万）的 2.5 倍。",
         2e7},
        {"calls without project", {call(1, NOW, 25'000'000, "")}, 24, 10'000'000, AlertSeverity::warning,
         "最近 60 分钟用了 2500 万 token，是你平时高峰（1000 万）的 2.5 倍。其中 100% 来自 未知项目。", 2e7},
        {"factor above the floor", {call(1, NOW, 31'000'000, "/w/a")}, 24, 20'000'000, AlertSeverity::warning,
         "最近 60 分钟用了 3100 万 token，是你平时高峰（2000 万）的 1.6 倍。其中 100% 来自 a。", 3e7},
    };
    AlertRules rules = noRules();
    rules.spike.enabled = true;
    for (const auto& c : cases) {
        auto out = AlertEngine::evaluate(rules, inputs(c.calls, c.hours, c.peak));
        if (!c.severity) {
            EXPECT_TRUE(out.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(out.size(), 1u) << c.name;
        const auto& a = out[0];
        EXPECT_EQ(a.id, "spike");
        EXPECT_EQ(a.kind, AlertKind::spike);
        EXPECT_EQ(a.title, "用量突增");
        EXPECT_EQ(a.severity, *c.severity) << c.name;
        EXPECT_DOUBLE_EQ(a.threshold, c.threshold) << c.name;
        EXPECT_FALSE(a.agent);
        if (c.message) { EXPECT_EQ(a.message, c.message) << c.name; }
    }
    // value carries the raw 60-minute total rather than the ratio.
    auto worked30 = inputs(worked, 24, 10'000'000);
    EXPECT_DOUBLE_EQ(AlertEngine::evaluate(rules, worked30)[0].value, 30'000'000);
}

TEST(AlertEngine, HeavyDayInTheLocalZone) {
    ZoneGuard zone("Asia/Shanghai");  // NOW is 2023-11-15 06:13 there
    AlertRules rules = noRules();
    rules.daily.enabled = true;
    struct Case {
        size_t days;
        int64_t today;
        std::optional<AlertSeverity> severity;
    };
    // Sorted, the first five are 1, 40M, 40M, 50M and 90M; the threshold is 100M. 150M is 3.75
    // times the median (shown as 3.8) and still a warning, one token more is critical, and exactly
    // 100M raises nothing. Four days of history raise nothing even at 900M.
    for (const Case& c : {Case{5, 150'000'000, AlertSeverity::warning}, Case{5, 150'000'001, AlertSeverity::critical},
                          Case{5, 100'000'000, std::nullopt}, Case{4, 900'000'000, std::nullopt}}) {
        AlertInputs in = inputs();
        in.dailyHistory = {40'000'000, 1, 40'000'000, 90'000'000, 50'000'000, 1};
        in.dailyHistory.resize(c.days);  // the median of the first five is 40,000,000
        in.todayTokens = c.today;
        auto out = AlertEngine::evaluate(rules, in);
        ASSERT_EQ(out.size(), c.severity ? 1u : 0u) << c.today << "/" << c.days;
        if (!c.severity) continue;
        EXPECT_EQ(out[0].severity, *c.severity);
        // The id carries the local date; FinalOrder's UTC zone gives 20231114 for the same
        // instant.
        EXPECT_EQ(out[0].id, "daily:20231115");
        EXPECT_DOUBLE_EQ(out[0].threshold, 100'000'000);
        EXPECT_DOUBLE_EQ(out[0].value, static_cast<double>(c.today));
        if (c.today == 150'000'000) {
            EXPECT_EQ(out[0].message, "今天已经用了 1.50 亿 token，是你平日（4000 万）的 3.8 倍。");
        }
    }
}

TEST(AlertEngine, LongRuns) {
    // Calls of session 7 every `step` seconds from `first` to `last` (relative to NOW).
    auto series = [](double first, double last, double step = 600) {
        std::vector<ActivityPoint> calls;
        for (double t = first; t <= last; t += step) calls.push_back(call(7, NOW + t, 1000, "/w/x"));
        return calls;
    };
    auto withGap = series(-10'200, 0);
    withGap.insert(withGap.begin(), call(7, NOW - 10'801, 1000, "/w/x"));  // 601 s before the next call
    auto withoutGap = series(-10'200, 0);
    withoutGap.insert(withoutGap.begin(), call(7, NOW - 10'800, 1000, "/w/x"));  // exactly 600 s

    struct Case {
        const char* name;
        std::vector<ActivityPoint> calls;
        std::optional<AlertSeverity> severity;
    };
    // A pause of 600 s keeps the run going and 601 s splits it, leaving only a 10,200 s tail. A
    // last call 600 s before NOW still counts and 601 s does not. The 599.9 s step ends at -0.8 s,
    // so that run lasts 10,798.2 s and falls just short of three hours.
    const Case cases[] = {
        {"exactly three hours", series(-10'800, 0), AlertSeverity::warning},
        {"a pause of 10:00 continues the run", withoutGap, AlertSeverity::warning},
        {"a pause of 10:01 starts a new run", withGap, std::nullopt},
        {"last call 10:00 ago", series(-11'400, -600), AlertSeverity::warning},
        {"last call 10:01 ago", series(-11'401, -601), std::nullopt},
        {"just short", series(-10'799, 0, 599.9), std::nullopt},
        {"exactly six hours", series(-21'600, 0), AlertSeverity::critical},
    };
    AlertRules rules = noRules();
    rules.longRun.enabled = true;
    for (const auto& c : cases) {
        auto out = AlertEngine::evaluate(rules, inputs(c.calls));
        ASSERT_EQ(out.size(), c.severity ? 1u : 0u) << c.name;
        if (c.severity) {
            EXPECT_EQ(out[0].severity, *c.severity) << c.name;
            EXPECT_EQ(out[0].id, "longrun:7");
        }
    }
}

TEST(AlertEngine, LongRunMessages) {
    std::vector<ActivityPoint> calls;
    // Session 42 spans 20 steps of 600 s, 12,000 s, so value is 3.33 hours against a 3-hour
    // threshold. Its title names it; Codex session 9 has none and falls back to the last component
    // of /code/api/. Its 21 calls of 10 tokens give 210.
    for (int i = 0; i <= 20; ++i) {
        calls.push_back(call(42, NOW - 12'000 + 600 * i, i == 0 ? 125'000'000 : 0, "/w/auth", "重构登录模块"));
        calls.push_back(call(9, NOW - 12'000 + 600 * i, 10, "/code/api/", "", Agent::codex));
    }
    calls.push_back(call(5, NOW - 3000, 10, "/w/short"));  // another session, too short
    AlertRules rules = noRules();
    rules.longRun.enabled = true;
    auto out = AlertEngine::evaluate(rules, inputs(calls));
    ASSERT_EQ(ids(out), (std::vector<std::string>{"longrun:42", "longrun:9"}));
    EXPECT_EQ(out[0].message,
              "Claude Code 的「重构登录模块」已经连续运行 3 小时 20 分，期间用了 1.25 亿 token。如果是忘了关的任务，记得停掉。");
    EXPECT_EQ(out[0].agent, Agent::claude);
    EXPECT_DOUBLE_EQ(out[0].value, 12'000.0 / 3600);
    EXPECT_DOUBLE_EQ(out[0].threshold, 3.0);
    EXPECT_EQ(out[1].message,
              "Codex 的「api」已经连续运行 3 小时 20 分，期间用了 210 token。如果是忘了关的任务，记得停掉。");
}

TEST(AlertEngine, ManyProjects) {
    // The unnamed call and the 3,601 s old call are not counted, so n projects give a count of n.
    // Tokens fall as i rises, so p1 leads the list.
    auto projects = [](int n) {
        std::vector<ActivityPoint> calls{call(99, NOW - 10, 1'000'000, ""),             // no project
                                         call(98, NOW - 3601, 1'000'000, "/w/old")};  // outside the window
        for (int i = 1; i <= n; ++i) calls.push_back(call(i, NOW - 60, 1000 * (20 - i), "/w/p" + std::to_string(i)));
        return calls;
    };
    AlertRules rules = noRules();
    rules.projects.enabled = true;
    // Four projects stay under the default limit of 5; five reach it.
    EXPECT_TRUE(AlertEngine::evaluate(rules, inputs(projects(4))).empty());

    auto five = AlertEngine::evaluate(rules, inputs(projects(5)));
    ASSERT_EQ(five.size(), 1u);
    EXPECT_EQ(five[0].severity, AlertSeverity::warning);
    // Only the first four names are listed, with 等 marking that more exist.
    EXPECT_EQ(five[0].message, "最近 60 分钟有 5 个项目在同时消耗 token：p1、p2、p3、p4 等。");
    EXPECT_DOUBLE_EQ(five[0].value, 5);
    EXPECT_DOUBLE_EQ(five[0].threshold, 5);

    // Ten projects, twice the limit, are critical. With the limit at 1, two projects are already
    // critical and both are named without 等.
    auto ten = AlertEngine::evaluate(rules, inputs(projects(10)));
    ASSERT_EQ(ten.size(), 1u);
    EXPECT_EQ(ten[0].severity, AlertSeverity::critical);

    rules.projects.count = 1;
    auto two = AlertEngine::evaluate(rules, inputs(projects(2)));
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].message, "最近 60 分钟有 2 个项目在同时消耗 token：p1、p2。");
    EXPECT_EQ(two[0].severity, AlertSeverity::critical);

    rules.projects.count = INT64_MAX;  // a hand-edited limit
    EXPECT_TRUE(AlertEngine::evaluate(rules, inputs(projects(10))).empty());
}

TEST(AlertEngine, QuotaWindows) {
    struct Case {
        const char* name;
        double used;
        std::optional<int64_t> minutes;
        std::optional<double> resetIn;
        const char* id;  // nullptr: nothing raised
        AlertSeverity severity;
        const char* title;
        const char* message;
    };
    // Percentages map to info at 70, warning at 85 and critical at 95, and titles show 84.9 as 84.
    // The id's third field is 0 without a reset time. With one, it matches the reset instant
    // divided by 600 and floored: (NOW + 5400) / 600 = 2,833,342.3 gives 2833342.
    const Case cases[] = {
        {"info threshold", 84.9, std::nullopt, std::nullopt, "quota:2:主窗口:0:70", AlertSeverity::info,
         "Codex 主窗口额度 84%", "Codex 的主窗口额度已用 84%。"},
        {"warning threshold", 85, std::nullopt, std::nullopt, "quota:2:主窗口:0:85", AlertSeverity::warning,
         "Codex 主窗口额度 85%", nullptr},
        {"critical threshold", 95, 300, 5400.0, "quota:2:主窗口:2833342:95", AlertSeverity::critical,
         "Codex 主窗口额度 95%", "Codex 的主窗口额度已用 95%，1 小时 30 分后重置。快用完了，重要的事先做。"},
        {"pace", 60, 300, 12'000.0, "pace:2:主窗口:2833353", AlertSeverity::warning, "Codex 主窗口额度消耗过快",
         "Codex 的主窗口额度已用 60%，照这个速度大约 1 小时 6 分后用完，比重置早 2 小时 13 分。"},
        {"pace beats an info threshold", 70, 300, 12'000.0, "pace:2:主窗口:2833353", AlertSeverity::warning,
         nullptr, nullptr},
        {"a warning threshold beats pace", 85, 300, 12'000.0, "quota:2:主窗口:2833353:85", AlertSeverity::warning,
         nullptr, "Codex 的主窗口额度已用 85%，3 小时 20 分后重置。"},
        {"too early in the window for pace", 60, 300, 16'201.0, nullptr, AlertSeverity::info, nullptr, nullptr},
        {"pace would not run out early enough", 35, 300, 12'000.0, nullptr, AlertSeverity::info, nullptr, nullptr},
        {"below every threshold", 20, 300, 12'000.0, nullptr, AlertSeverity::info, nullptr, nullptr},
        {"reset has passed", 99, 300, 0.0, nullptr, AlertSeverity::info, nullptr, nullptr},
        {"not a number", std::nan(""), 300, 12'000.0, nullptr, AlertSeverity::info, nullptr, nullptr},
    };
    AlertRules rules = noRules();
    rules.fiveHour.enabled = true;
    // A 300-minute window resetting in 12,000 s began 6,000 s ago. At 60% the remaining 40% lasts
    // 4,000 s (1 h 6 min), 8,000 s (2 h 13 min) before reset. With 16,201 s left only 1,799 s have
    // passed, so no pace alert. At 35% it would run out only about 857 s early. Pace replaces a
    // 70% info, but an 85% warning keeps the quota id.
    for (const auto& c : cases) {
        AlertInputs in = inputs();
        std::optional<double> resetsAt;
        if (c.resetIn) resetsAt = NOW + *c.resetIn;
        // The window kind is fiveHour in every case, even without a length in minutes.
        in.quotas = {snapshot(Agent::codex, NOW - 5, {QuotaWindow{"主窗口", c.used, c.minutes, resetsAt}})};
        auto out = AlertEngine::evaluate(rules, in);
        ASSERT_EQ(out.size(), c.id ? 1u : 0u) << c.name;
        if (!c.id) continue;
        const auto& a = out[0];
        EXPECT_EQ(a.id, c.id) << c.name;
        EXPECT_EQ(a.severity, c.severity) << c.name;
        EXPECT_EQ(a.agent, Agent::codex);
        EXPECT_EQ(a.window, QuotaWindowKind::fiveHour);
        EXPECT_DOUBLE_EQ(a.value, c.used);
        if (c.title) { EXPECT_EQ(a.title, c.title) << c.name; }
        if (c.message) { EXPECT_EQ(a.message, c.message) << c.name; }
    }
}

TEST(AlertEngine, QuotaRulesAndSnapshotChoice) {
    const QuotaWindow fiveHour{"5 小时", 72, 300, std::nullopt};
    const QuotaWindow weekly{"每周", 55, 10'080, std::nullopt};
    AlertInputs in = inputs();
    // Codex's snapshot observed at 200 replaces its 99% one observed at 100.
    in.quotas = {snapshot(Agent::codex, 100, {QuotaWindow{"主窗口", 99, std::nullopt, std::nullopt}}),
                 snapshot(Agent::claude, 50, {fiveHour, weekly}),
                 snapshot(Agent::codex, 200, {QuotaWindow{"主窗口", 10, std::nullopt, std::nullopt}}),
                 snapshot(Agent::gemini, 0, {QuotaWindow{"日", 99, std::nullopt, std::nullopt}})};

    AlertRules rules = noRules();
    rules.fiveHour.enabled = rules.weekly.enabled = true;
    auto out = AlertEngine::evaluate(rules, in);
    // Only Claude's windows: Codex's newer snapshot is below every threshold and Gemini's was never observed.
    ASSERT_EQ(ids(out), (std::vector<std::string>{"quota:1:5 小时:0:70", "quota:1:每周:0:50"}));
    // The id's agent field is 1 for Claude here, 2 for Codex and 3 for Gemini. The weekly 55%
    // crosses a 50 step.
    EXPECT_EQ(out[1].window, QuotaWindowKind::weekly);
    EXPECT_EQ(out[0].message, "Claude Code 的 5 小时额度已用 72%。");

    rules.weekly.enabled = false;
    EXPECT_EQ(ids(AlertEngine::evaluate(rules, in)), std::vector<std::string>{"quota:1:5 小时:0:70"});
    rules.weekly.enabled = true;
    rules.weekly.thresholds = {60, 40, -5};  // unsorted: the largest crossed one counts
    rules.fiveHour.enabled = false;
    EXPECT_EQ(ids(AlertEngine::evaluate(rules, in)), std::vector<std::string>{"quota:1:每周:0:40"});
}

TEST(AlertEngine, FinalOrder) {
    ZoneGuard zone("UTC");
    std::vector<ActivityPoint> calls;
    for (int i = 0; i <= 18; ++i) calls.push_back(call(1, NOW - 10'800 + 600 * i, 4'000'000, "/w/a"));
    for (int s = 2; s <= 5; ++s) calls.push_back(call(s, NOW - 60, 1, "/w/p" + std::to_string(s)));
    // The Claude 96% quota is critical. Warnings are the daily 150M against a 40M median, session
    // 1's three hours, the Codex pace, five projects (a plus p2 to p5), the 86% window, and a
    // spike of seven 4M calls from NOW-3600 on. The 71% window is info. The expected list puts
    // critical first, then the warnings in ascending id order, then info.
    AlertInputs in = inputs(calls, 24, 10'000'000);
    in.dailyHistory.assign(5, 40'000'000);
    in.todayTokens = 150'000'000;
    in.quotas = {
        snapshot(Agent::gemini, 1, {QuotaWindow{"w2", 71, std::nullopt, std::nullopt},
                                    QuotaWindow{"w1", 86, std::nullopt, std::nullopt}}),
        snapshot(Agent::codex, 1, {QuotaWindow{"主窗口", 60, 300, NOW + 12'000}}),
        snapshot(Agent::claude, 1, {QuotaWindow{"5 小时", 96, 300, std::nullopt}}),
    };
    auto out = AlertEngine::evaluate(AlertRules::standard(), in);
    EXPECT_EQ(ids(out), (std::vector<std::string>{"quota:1:5 小时:0:95", "daily:20231114", "longrun:1",
                                                  "pace:2:主窗口:2833353", "projects", "quota:3:w1:0:85", "spike",
                                                  "quota:3:w2:0:70"}));
    EXPECT_TRUE(AlertEngine::evaluate(noRules(), in).empty());
}
