/*
 * Pure helpers between AlertRules and the rule editor's widgets: per-rule titles, details, stepper
 * ranges and value text, getters for on/off and value, and "with…" setters that take the rules by
 * value and return the changed copy for the caller to hand to the model. Quota windows get their
 * titles, threshold chips and repeat interval the same way. The reminder rule and quota repeats
 * have no enabled flag: they count as on when their minutes are positive, and their value getters
 * clamp up to the stepper's lower bound so a rule that is off still shows a legal value.
 */
#include "TolvaneApp/pages/alerts/RuleEditorRules.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "TolvaneCore/base/Saturating.hpp"

namespace tolvane::RuleEditorRules {

namespace {
QString utf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QString decimal(int64_t n) { return QString::number(n); }
}  // namespace

// One entry per preset in allPresets order; the preset is optional in the type, but every entry
// built here has one.
std::vector<std::pair<std::optional<AlertRules::Preset>, QString>> presetOptions() {
    std::vector<std::pair<std::optional<AlertRules::Preset>, QString>> out;
    for (AlertRules::Preset p : AlertRules::allPresets) out.emplace_back(p, utf8(AlertRules::title(p)));
    return out;
}

QString presetTrailing(const AlertRules& rules) {
    const auto preset = rules.preset();
    // When preset() is empty the rules match no preset and the label is "自定义".
    return QStringLiteral("预设：") + (preset ? utf8(AlertRules::title(*preset)) : QStringLiteral("自定义"));
}

QString presetDescription(const AlertRules& rules) {
    const auto preset = rules.preset();
    return preset ? utf8(AlertRules::summary(*preset)) : QStringLiteral("已按你的调整自定义。点上面任一预设可以恢复。");
}

// No failure gives no notice; otherwise the reason is placed in full-width parentheses after the
// warning.
std::optional<QString> savedRulesFailure(const std::optional<std::string>& failure) {
    if (!failure) return std::nullopt;
    return QStringLiteral("已保存的提醒规则无法读取，正在使用标准规则。改动任一设置时，原文件会先另存一份。（") +
           QString::fromStdString(*failure) + QStringLiteral("）");
}

// A preset replaces every rule except the notifications switch, which is carried over.
AlertRules choosePreset(const AlertRules& current, AlertRules::Preset preset) {
    AlertRules next = AlertRules::rules(preset);
    next.systemNotifications = current.systemNotifications;
    return next;
}

QString ruleTitle(Rule rule) {
    switch (rule) {
        case Rule::spike: return QStringLiteral("用量突增");
        case Rule::daily: return QStringLiteral("今日用量偏高");
        case Rule::longRun: return QStringLiteral("会话运行过久");
        case Rule::projects: return QStringLiteral("同时消耗的项目过多");
        case Rule::reminder: return QStringLiteral("持续期间再次提醒");
    }
    return {};
}

QString ruleDetail(Rule rule, const AlertRules& rules) {
    switch (rule) {
        case Rule::spike:
            // The detail reads the window and gap minutes from the current rules, so the text
            // follows them.
            return QStringLiteral("最近 ") + decimal(rules.spike.windowMinutes) + QStringLiteral(" 分钟的用量超过你平时高峰小时的若干倍。");
        case Rule::daily: return QStringLiteral("今天的总量超过你平日的若干倍。");
        case Rule::longRun:
            return QStringLiteral("同一个会话连续运行超过这么久（两次调用间隔不超过 ") + decimal(rules.longRun.gapMinutes) +
                   QStringLiteral(" 分钟算连续）。");
        case Rule::projects:
            return QStringLiteral("最近 ") + decimal(rules.projects.windowMinutes) + QStringLiteral(" 分钟里有这么多个项目在同时消耗 token。");
        case Rule::reminder: return QStringLiteral("异常一直没解除时，隔多久再提醒一次。");
    }
    return {};
}

// The first value is the lower bound, followed by the upper bound and the step; e.g. spike runs
// from 1.1 to 5.0 in steps of 0.1.
StepperRange ruleRange(Rule rule) {
    switch (rule) {
        case Rule::spike: return {1.1, 5.0, 0.1};
        case Rule::daily: return {1.2, 6.0, 0.1};
        case Rule::longRun: return {0.5, 12, 0.5};
        case Rule::projects: return {2, 20, 1};
        case Rule::reminder: return {30, 480, 30};
    }
    return {0, 1, 1};
}

bool ruleOn(Rule rule, const AlertRules& rules) {
    switch (rule) {
        case Rule::spike: return rules.spike.enabled;
        case Rule::daily: return rules.daily.enabled;
        case Rule::longRun: return rules.longRun.enabled;
        case Rule::projects: return rules.projects.enabled;
        // The reminder has no enabled flag: it is on when its minutes are positive.
        case Rule::reminder: return rules.reminderMinutes > 0;
    }
    return false;
}

AlertRules withRuleOn(Rule rule, AlertRules rules, bool on) {
    switch (rule) {
        case Rule::spike: rules.spike.enabled = on; break;
        case Rule::daily: rules.daily.enabled = on; break;
        case Rule::longRun: rules.longRun.enabled = on; break;
        case Rule::projects: rules.projects.enabled = on; break;
        // Turning the reminder back on restores 120 minutes, not the earlier value; turning it off
        // stores 0.
        case Rule::reminder: rules.reminderMinutes = on ? 120 : 0; break;
    }
    return rules;
}

double ruleValue(Rule rule, const AlertRules& rules) {
    switch (rule) {
        case Rule::spike: return rules.spike.factor;
        case Rule::daily: return rules.daily.factor;
        case Rule::longRun: return rules.longRun.hours;
        case Rule::projects: return static_cast<double>(rules.projects.count);
        // A reminder that is off (0) shows 30, its range's lower bound.
        case Rule::reminder: return static_cast<double>(std::max<int64_t>(30, rules.reminderMinutes));
    }
    return 0;
}

// Rounds to the nearest whole number (halves away from zero, 2.5 → 3) before the saturating
// conversion to int64.
int64_t wholeNumber(double value) { return saturatingTruncate(std::round(value)); }

AlertRules withRuleValue(Rule rule, AlertRules rules, double value) {
    switch (rule) {
        case Rule::spike: rules.spike.factor = value; break;
        case Rule::daily: rules.daily.factor = value; break;
        case Rule::longRun: rules.longRun.hours = value; break;
        // Counts and minutes are stored as whole numbers, e.g. 7.6 → 8.
        case Rule::projects: rules.projects.count = wholeNumber(value); break;
        case Rule::reminder: rules.reminderMinutes = wholeNumber(value); break;
    }
    return rules;
}

QString ruleValueText(Rule rule, double value) {
    switch (rule) {
        case Rule::spike:
        // One decimal place, e.g. 1.5 → "1.5 倍".
        case Rule::daily: return QString::number(value, 'f', 1) + QStringLiteral(" 倍");
        // 'g' with six significant digits drops trailing zeros: 2.0 → "2 小时", 0.5 → "0.5 小时".
        case Rule::longRun: return QString::number(value, 'g', 6) + QStringLiteral(" 小时");
        case Rule::projects: return decimal(wholeNumber(value)) + QStringLiteral(" 个");
        case Rule::reminder: return QStringLiteral("每 ") + decimal(wholeNumber(value)) + QStringLiteral(" 分钟");
    }
    return {};
}

bool ruleStepperDisabled(Rule rule, const AlertRules& rules) { return !ruleOn(rule, rules); }

QString windowTitle(QuotaWindowKind kind) {
    return kind == QuotaWindowKind::fiveHour ? QStringLiteral("5 小时额度") : QStringLiteral("每周额度");
}

QString windowExplanation(QuotaWindowKind kind) {
    return kind == QuotaWindowKind::fiveHour ? QStringLiteral("5 小时滚动窗口：用得快，提醒要勤。")
                                             : QStringLiteral("每周重置一次的长窗口：早点开始盯，提醒间隔放长。");
}

AlertRules::Quota quotaOf(const AlertRules& rules, QuotaWindowKind kind) { return rules.quota(kind); }

AlertRules withQuota(AlertRules rules, QuotaWindowKind kind, AlertRules::Quota quota) {
    (kind == QuotaWindowKind::weekly ? rules.weekly : rules.fiveHour) = std::move(quota);
    return rules;
}

const std::vector<int64_t>& thresholdChips() {
    static const std::vector<int64_t> chips{50, 60, 70, 80, 85, 90, 95};
    return chips;
}

// Membership is toggled through a set, so the result is sorted and free of duplicates: {90, 80}
// with 85 gives {80, 85, 90}; with 80 it gives {90}.
std::vector<int64_t> toggleThreshold(const std::vector<int64_t>& thresholds, int64_t percent) {
    std::set<int64_t> set(thresholds.begin(), thresholds.end());
    if (!set.erase(percent)) set.insert(percent);
    return {set.begin(), set.end()};
}

QString chipText(int64_t percent) { return decimal(percent) + QStringLiteral("%"); }

QString chipAccessibleName(int64_t percent, bool selected) {
    return decimal(percent) + QStringLiteral("% 提醒") + (selected ? QStringLiteral("，已开") : QStringLiteral("，未开"));
}

bool repeatOn(const AlertRules::Quota& quota) { return quota.repeatMinutes > 0; }

AlertRules::Quota withRepeatOn(QuotaWindowKind kind, AlertRules::Quota quota, bool on) {
    // Turning the repeat on uses that window's default (30 minutes for five-hour, 120 for weekly);
    // turning it off stores 0.
    quota.repeatMinutes = on ? (kind == QuotaWindowKind::fiveHour ? 30 : 120) : 0;
    return quota;
}

StepperRange levelRange() { return {50, 95, 5}; }

// The level is rounded first, e.g. 82.4 → "82% 起".
QString levelText(double percent) { return decimal(wholeNumber(percent)) + QStringLiteral("% 起"); }

StepperRange intervalRange(QuotaWindowKind kind) {
    return kind == QuotaWindowKind::fiveHour ? StepperRange{5, 240, 5} : StepperRange{30, 720, 30};
}

double intervalValue(QuotaWindowKind kind, const AlertRules::Quota& quota) {
    // A repeat that is off (0) shows the window's lower bound, 5 or 30.
    return std::max(intervalRange(kind).lower, static_cast<double>(quota.repeatMinutes));
}

QString interval(int64_t minutes) {
    // Whole hours are shown as hours: 120 → "每 2 小时", while 90 and 30 stay in minutes.
    if (minutes >= 60 && minutes % 60 == 0) return QStringLiteral("每 ") + decimal(minutes / 60) + QStringLiteral(" 小时");
    return QStringLiteral("每 ") + decimal(minutes) + QStringLiteral(" 分钟");
}

bool repeatSteppersDisabled(const AlertRules::Quota& quota) { return !repeatOn(quota); }

}  // namespace tolvane::RuleEditorRules
