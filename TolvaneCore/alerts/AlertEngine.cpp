/*
 * Computes the usage alerts that hold at one moment from the activity points, today's total, the
 * quota snapshots and a baseline derived from the inputs. evaluate runs each enabled rule in turn,
 * and each rule function appends its alerts to a shared vector, which is then sorted by severity
 * and id. Ids are built from the rule and, where needed, the day, session or quota window, so the
 * same condition keeps the same id across evaluations for AlertCenter to track. Message texts are
 * assembled here with tokens, duration, quotaName and projectName.
 */
#include "TolvaneCore/alerts/AlertEngine.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "TolvaneCore/alerts/AlertNumbers.hpp"
#include "TolvaneCore/base/FastTime.hpp"
#include "TolvaneCore/base/Saturating.hpp"
#include "TolvaneCore/base/Text.hpp"

namespace tolvane::AlertEngine {

using AlertNumbers::fixed;
using Text::digits;

// Takes the vector by value because it sorts it. Example: [5, 1, 3, 2] with p = 0.9 sorts to [1,
// 2, 3, 5], and trunc(3.6) = 3 gives 5; p = 0.5 gives index 2, the value 3. The clamp keeps a p
// outside 0..1 inside the list.
int64_t percentile(std::vector<int64_t> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const int64_t last = static_cast<int64_t>(values.size()) - 1;
    const int64_t index =
        std::clamp<int64_t>(saturatingTruncate(p * static_cast<double>(values.size())), 0, last);
    return values[static_cast<size_t>(index)];
}

namespace {

void spike(const AlertRules::Spike& rule, const AlertInputs& in, int64_t p90, std::vector<UsageAlert>& out) {
    const double w = static_cast<double>(rule.windowMinutes);
    // Only points at or after now minus the window count; the negated test also drops points with
    // a NaN time.
    const double since = in.now - 60 * w;
    int64_t sum = 0;
    std::unordered_map<std::string_view, int64_t> byProject;
    for (const auto& p : in.activity) {
        if (!(p.ts >= since)) continue;
        sum = saturatingAdd(sum, p.tokens);
        auto& projectSum = byProject[p.project];
        projectSum = saturatingAdd(projectSum, p.tokens);
    }
    // peakHour is scaled from one hour to the window length. Example: p90 60000, a 30-minute
    // window and factor 3 give expected 30000 and threshold 90000, unless minTokens is higher;
    // 200000 tokens then exceed 2 × 90000, so the alert is critical.
    const double expected = static_cast<double>(p90) * w / 60;
    double threshold = rule.factor * expected;
    // The negated comparison also replaces a NaN threshold with minTokens.
    if (!(threshold > static_cast<double>(rule.minTokens))) threshold = static_cast<double>(rule.minTokens);
    const double total = static_cast<double>(sum);
    if (!(total > threshold)) return;

    std::string_view topProject;
    int64_t topSum = 0;
    bool first = true;
    // Picks the project with the largest sum; among equal sums, the first one in the map's
    // iteration order stays.
    for (const auto& [project, projectSum] : byProject) {
        if (first || projectSum > topSum) {
            topProject = project;
            topSum = projectSum;
            first = false;
        }
    }
    // max(sum, 1) avoids dividing by zero. The top project is named in the message only from a 40
    // percent share.
    const int64_t share = saturatingTruncate(static_cast<double>(topSum) /
                                             static_cast<double>(std::max<int64_t>(sum, 1)) * 100);
    // A zero expected figure gives a ratio of 0 instead of a division by zero.
    const double ratio = expected > 0 ? total / expected : 0;

    std::string message = "最近 " + digits(rule.windowMinutes) + " 分钟用了 " + tokens(sum) +
                          " token，是你平时高峰（" + tokens(saturatingTruncate(expected)) + "）的 " +
                          fixed(ratio, 1) + " 倍。";
    if (share >= 40) message += "其中 " + digits(share) + "% 来自 " + projectName(topProject) + "。";
    out.push_back(UsageAlert{"spike", AlertKind::spike,
                             total > 2 * threshold ? AlertSeverity::critical : AlertSeverity::warning, "用量突增",
                             std::move(message), std::nullopt, total, threshold, std::nullopt});
}

void daily(const AlertRules::Daily& rule, const AlertInputs& in, int64_t p50, std::vector<UsageAlert>& out) {
    double threshold = rule.factor * static_cast<double>(p50);
    if (!(threshold > static_cast<double>(rule.minTokens))) threshold = static_cast<double>(rule.minTokens);
    const double today = static_cast<double>(in.todayTokens);
    if (!(today > threshold)) return;
    const double ratio = p50 > 0 ? today / static_cast<double>(p50) : 0;
    std::string message = "今天已经用了 " + tokens(in.todayTokens) + " token，是你平日（" + tokens(p50) + "）的 " +
                          fixed(ratio, 1) + " 倍。";
    // The day key in the id makes each calendar day in the current time zone a separate alert, so
    // a new day starts a fresh record.
    out.push_back(UsageAlert{"daily:" + digits(FastTime::dayKey(in.now, TimeZone::current())), AlertKind::daily,
                             today > 1.5 * threshold ? AlertSeverity::critical : AlertSeverity::warning,
                             "今日用量偏高", std::move(message), std::nullopt, today, threshold, std::nullopt});
}

void longRuns(const AlertRules::LongRun& rule, const AlertInputs& in, std::vector<UsageAlert>& out) {
    struct Run {
        double start = 0;
        double last = 0;
        int64_t tokens = 0;
        const ActivityPoint* sample = nullptr;
    };
    const double gap = static_cast<double>(rule.gapMinutes) * 60;
    // Keeps one run per session: a point more than gapMinutes after the session's previous point
    // starts a new run, so each session ends with its latest run. sample points into in.activity
    // and is valid only while the inputs are.
    std::unordered_map<int64_t, Run> runs;
    for (const auto& p : in.activity) {
        auto [it, inserted] = runs.try_emplace(p.session);
        Run& run = it->second;
        if (inserted || p.ts - run.last > gap) {
            run = Run{p.ts, p.ts, p.tokens, &p};
        } else {
            run.last = p.ts;
            run.tokens = saturatingAdd(run.tokens, p.tokens);
        }
    }
    const double shortest = rule.hours * 3600;
    for (const auto& [session, run] : runs) {
        // A run whose last point lies more than one gap before now counts as ended and is not
        // reported.
        if (in.now - run.last > gap) continue;
        const double dur = run.last - run.start;
        if (dur < shortest) continue;
        const ActivityPoint& sample = *run.sample;
        // The run's first point supplies the agent and the label: its title, or the project name
        // when the title is empty.
        const std::string label = sample.title.empty() ? projectName(sample.project) : sample.title;
        std::string message = std::string(displayName(sample.agent)) + " 的「" + label + "」已经连续运行 " +
                              duration(dur) + "，期间用了 " + tokens(run.tokens) +
                              " token。如果是忘了关的任务，记得停掉。";
        // value is the duration in hours, compared with rule.hours; twice the limit (e.g. 8 h
        // against 4 h) is critical.
        out.push_back(UsageAlert{"longrun:" + digits(session), AlertKind::longRun,
                                 dur >= 2 * shortest ? AlertSeverity::critical : AlertSeverity::warning,
                                 "会话运行过久", std::move(message), sample.agent, dur / 3600, rule.hours,
                                 std::nullopt});
    }
}

void manyProjects(const AlertRules::Projects& rule, const AlertInputs& in, std::vector<UsageAlert>& out) {
    const double since = in.now - 60 * static_cast<double>(rule.windowMinutes);
    std::unordered_map<std::string_view, int64_t> byProject;
    for (const auto& p : in.activity) {
        // Points without a project are not counted.
        if (!(p.ts >= since) || p.project.empty()) continue;
        auto& sum = byProject[p.project];
        sum = saturatingAdd(sum, p.tokens);
    }
    const auto n = static_cast<int64_t>(byProject.size());
    if (n < rule.count) return;

    std::vector<std::pair<std::string_view, int64_t>> ranked(byProject.begin(), byProject.end());
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    // The message names at most the four projects with the largest sums, and adds 等 when there are
    // more.
    const size_t shown = std::min<size_t>(ranked.size(), 4);
    std::string names;
    for (size_t i = 0; i < shown; ++i) {
        if (i > 0) names += "、";
        names += projectName(ranked[i].first);
    }
    std::string message = "最近 " + digits(rule.windowMinutes) + " 分钟有 " + digits(n) +
                          " 个项目在同时消耗 token：" + names + (ranked.size() > shown ? " 等" : "") + "。";
    out.push_back(UsageAlert{"projects", AlertKind::projects,
                             static_cast<double>(n) >= 2 * static_cast<double>(rule.count) ? AlertSeverity::critical
                                                                                            : AlertSeverity::warning,
                             "同时消耗的项目过多", std::move(message), std::nullopt, static_cast<double>(n),
                             static_cast<double>(rule.count), std::nullopt});
}

void quotaWindow(const AlertRules& rules, const QuotaSnapshot& snapshot, const QuotaWindow& window, double now,
                 std::vector<UsageAlert>& out) {
    // The window's kind picks the 5-hour or the weekly rule.
    const QuotaWindowKind kind = QuotaWindowKindInfo::of(window);
    const AlertRules::Quota& rule = kind == QuotaWindowKind::weekly ? rules.weekly : rules.fiveHour;
    if (!rule.enabled) return;
    const double used = window.usedPercent;
    // Damaged figures cannot be judged (and would not convert to integers).
    if (!std::isfinite(used) || (window.resetsAt && !std::isfinite(*window.resetsAt))) return;
    // A window whose reset time has passed is skipped.
    if (window.resetsAt && now >= *window.resetsAt) return;

    const Agent agent = snapshot.agent;
    const std::string percent = digits(saturatingTruncate(used)) + "%";
    // The id combines agent, label and reset time in 600-second buckets; e.g. resetsAt 6000 gives
    // 10. A window after a reset gets a new id, while reset times within one bucket share it.
    // Without resetsAt the bucket is 0.
    const std::string key = digits(rawValue(agent)) + ":" + window.label + ":" +
                            (window.resetsAt ? digits(saturatingTruncate(*window.resetsAt / 600)) : "0");
    const std::string name = quotaName(agent, window.label);
    const std::string tool(displayName(agent));

    std::optional<UsageAlert> pace;
    // Pace is judged only from 30 up to 100 percent, and only with a reset time and a window
    // length of at least one minute.
    if (rule.pace && window.resetsAt && window.windowMinutes && *window.windowMinutes >= 1 && used >= 30 &&
        used < 100) {
        const double W = static_cast<double>(*window.windowMinutes) * 60;
        const double remaining = *window.resetsAt - now;
        const double elapsed = W - remaining;
        // At least 10 percent of the window must have passed. Example: 300 minutes give W = 18000
        // s; with 9000 s remaining, 9000 s elapsed and 60 percent used, tEx is 6000 s. That is
        // below 9000 − 1800, so the alert warns of exhaustion in 1 小时 40 分, 50 分钟 before the
        // reset.
        if (elapsed >= 0.1 * W && elapsed < W) {
            const double rate = used / elapsed;
            const double tEx = (100 - used) / rate;
            if (tEx < remaining - 0.1 * W) {
                pace = UsageAlert{"pace:" + key, AlertKind::quotaPace, AlertSeverity::warning,
                                  tool + " " + window.label + "额度消耗过快",
                                  name + "已用 " + percent + "，照这个速度大约 " + duration(tEx) + "后用完，比重置早 " +
                                      duration(remaining - tEx) + "。",
                                  agent, used, 100, kind};
            }
        }
    }

    std::optional<int64_t> crossed;
    // crossed is the highest threshold not above used, whatever the order of rule.thresholds; e.g.
    // thresholds 70, 85, 95 with 88 percent used give 85.
    for (int64_t t : rule.thresholds)
        if (used >= static_cast<double>(t) && (!crossed || t > *crossed)) crossed = t;
    std::optional<UsageAlert> threshold;
    if (crossed) {
        const int64_t T = *crossed;
        std::string message = name + "已用 " + percent;
        if (window.resetsAt) message += "，" + duration(*window.resetsAt - now) + "后重置";
        message += T >= 95 ? "。快用完了，重要的事先做。" : "。";
        // The threshold is part of the id, so crossing a higher one makes a new alert instead of
        // updating the lower one.
        threshold = UsageAlert{"quota:" + key + ":" + digits(T), AlertKind::quotaThreshold,
                               T >= 95   ? AlertSeverity::critical
                               : T >= 85 ? AlertSeverity::warning
                                         : AlertSeverity::info,
                               tool + " " + window.label + "额度 " + percent, std::move(message), agent, used,
                               static_cast<double>(T), kind};
    }

    // Each window gives at most one alert: a warning or critical threshold wins, then pace, then
    // an info threshold.
    if (threshold && threshold->severity >= AlertSeverity::warning)
        out.push_back(std::move(*threshold));
    else if (pace)
        out.push_back(std::move(*pace));
    else if (threshold)
        out.push_back(std::move(*threshold));
}

void quotas(const AlertRules& rules, const AlertInputs& in, std::vector<UsageAlert>& out) {
    // There is one slot per agent raw value 1 to 3. Other values are skipped, including 0, whose
    // cast wraps to a large size.
    std::array<const QuotaSnapshot*, 3> chosen{};
    for (const auto& snapshot : in.quotas) {
        const auto slot = static_cast<size_t>(rawValue(snapshot.agent) - 1);
        if (slot >= chosen.size()) continue;
        const double current = chosen[slot] ? chosen[slot]->observedAt : 0;
        // Keeps the newest snapshot per agent; a snapshot with observedAt at or below 0 is never
        // chosen.
        if (snapshot.observedAt > current) chosen[slot] = &snapshot;
    }
    for (const QuotaSnapshot* snapshot : chosen) {
        if (!snapshot) continue;
        for (const auto& window : snapshot->windows) quotaWindow(rules, *snapshot, window, in.now, out);
    }
}

}  // namespace

std::vector<UsageAlert> evaluate(const AlertRules& rules, const AlertInputs& inputs) {
    const UsageBaseline baseline(inputs);
    std::vector<UsageAlert> out;
    // Spike and daily need a baseline figure; without one they are skipped even when enabled.
    if (baseline.peakHour && rules.spike.enabled) spike(rules.spike, inputs, *baseline.peakHour, out);
    if (baseline.typicalDay && rules.daily.enabled) daily(rules.daily, inputs, *baseline.typicalDay, out);
    if (rules.longRun.enabled) longRuns(rules.longRun, inputs, out);
    if (rules.projects.enabled) manyProjects(rules.projects, inputs, out);
    // quotaWindow then checks the enabled flag of each window's own rule.
    if (rules.fiveHour.enabled || rules.weekly.enabled) quotas(rules, inputs, out);
    std::stable_sort(out.begin(), out.end(), [](const UsageAlert& a, const UsageAlert& b) {
        if (a.severity != b.severity) return a.severity > b.severity;
        return a.id < b.id;
    });
    return out;
}

}  // namespace tolvane::AlertEngine
