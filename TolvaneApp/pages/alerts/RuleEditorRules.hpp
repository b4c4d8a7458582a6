#pragma once
// Pure rules of the alert rules editor: the preset choice, the five rules on unusual consumption (their
// texts, stepper ranges and how switch and stepper read and write the rules) and the two quota windows'
// chips, repeat switch and steppers. Every writer returns a whole new value of the rules.
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TolvaneCore/alerts/AlertRules.hpp"

namespace tolvane::RuleEditorRules {

// ---- presets ----
/// The three presets in order with their titles.
std::vector<std::pair<std::optional<AlertRules::Preset>, QString>> presetOptions();
/// "预设：" and the preset's title, or "预设：自定义".
QString presetTrailing(const AlertRules& rules);
/// The preset's summary, or the note that the rules are custom.
QString presetDescription(const AlertRules& rules);
/// The note above the settings while the saved ones could not be used: "已保存的提醒规则无法读取，正在使用
/// 标准规则。改动任一设置时，原文件会先另存一份。" with the path and the reason in brackets; none while the
/// saved settings are in use.
std::optional<QString> savedRulesFailure(const std::optional<std::string>& failure);
/// The preset's rules with the current choice of system notifications.
AlertRules choosePreset(const AlertRules& current, AlertRules::Preset preset);

// ---- the rules on unusual consumption ----
enum class Rule { spike, daily, longRun, projects, reminder };
inline constexpr Rule allRules[] = {Rule::spike, Rule::daily, Rule::longRun, Rule::projects, Rule::reminder};

struct StepperRange {
    double lower, upper, step;
};
QString ruleTitle(Rule rule);
/// The explanation, with the rule's window or gap from the current rules.
QString ruleDetail(Rule rule, const AlertRules& rules);
StepperRange ruleRange(Rule rule);
bool ruleOn(Rule rule, const AlertRules& rules);
/// Switching the reminder on sets 120 minutes, off 0; the other rules flip their own switch.
AlertRules withRuleOn(Rule rule, AlertRules rules, bool on);
/// The stepper's value; the reminder shows at least 30 minutes.
double ruleValue(Rule rule, const AlertRules& rules);
/// Writes a stepper value back (whole numbers for the project count and the reminder).
AlertRules withRuleValue(Rule rule, AlertRules rules, double value);
/// "1.5 倍", "3 小时", "5 个", "每 120 分钟".
QString ruleValueText(Rule rule, double value);
/// The stepper is unavailable while the rule's switch is off.
bool ruleStepperDisabled(Rule rule, const AlertRules& rules);

// ---- quota windows ----
QString windowTitle(QuotaWindowKind kind);
QString windowExplanation(QuotaWindowKind kind);
AlertRules::Quota quotaOf(const AlertRules& rules, QuotaWindowKind kind);
AlertRules withQuota(AlertRules rules, QuotaWindowKind kind, AlertRules::Quota quota);

/// The chips' percentages: 50, 60, 70, 80, 85, 90, 95.
const std::vector<int64_t>& thresholdChips();
/// The thresholds with `percent` removed when present, else added; sorted, without repeats. Values that
/// have no chip are kept.
std::vector<int64_t> toggleThreshold(const std::vector<int64_t>& thresholds, int64_t percent);
QString chipText(int64_t percent);
/// "N% 提醒，已开" or "N% 提醒，未开".
QString chipAccessibleName(int64_t percent, bool selected);

/// The repeat reads on while it has minutes; switching it on sets the window's default (30 for five
/// hours, 120 weekly), off sets 0.
bool repeatOn(const AlertRules::Quota& quota);
AlertRules::Quota withRepeatOn(QuotaWindowKind kind, AlertRules::Quota quota, bool on);
/// The level stepper: 50 to 95 in steps of 5, "N% 起".
StepperRange levelRange();
QString levelText(double percent);
/// The interval stepper: from 5 (five hours) or 30 (weekly) to 240 or 720, in steps of its lower bound;
/// it shows at least the lower bound.
StepperRange intervalRange(QuotaWindowKind kind);
double intervalValue(QuotaWindowKind kind, const AlertRules::Quota& quota);
/// "每 N 小时" for whole hours from 60 minutes on, else "每 N 分钟".
QString interval(int64_t minutes);
/// Both repeat steppers are unavailable while the repeat is off.
bool repeatSteppersDisabled(const AlertRules::Quota& quota);

/// A stepper's double as the whole number it stands for (saturating, NaN gives 0).
int64_t wholeNumber(double value);

}  // namespace tolvane::RuleEditorRules
