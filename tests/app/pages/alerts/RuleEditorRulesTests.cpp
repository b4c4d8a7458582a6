// The rules editor's pure rules by tables: stepping within the ranges, presets coming back after a round
// trip, the reminder and repeat switches, the threshold chips and the interval texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TolvaneApp/design/SelectionRules.hpp"
#include "TolvaneApp/pages/alerts/RuleEditorRules.hpp"

namespace tolvane {
namespace {

using namespace RuleEditorRules;
using Preset = AlertRules::Preset;
using Kind = QuotaWindowKind;

// One press on minus and on plus from `value`, as the stepper of `range` does it.
struct Press {
    // The values after one press on minus and on plus, and whether each button would be enabled at
    // the starting value.
    double down, up;
    bool canDown, canUp;
};
// Hands the range's bounds and step to the design-system stepper functions, passing the starting
// value as given, even when it lies outside the range.
Press press(const StepperRange& r, double value) {
    return {DS::stepDown(value, r.lower, r.step), DS::stepUp(value, r.upper, r.step), DS::canStepDown(value, r.lower, false),
            DS::canStepUp(value, r.upper, false)};
}

TEST(RuleEditorRules, SteppersKeepTheirRangesAndMoveInwardsFromOutside) {
    struct Case {
        StepperRange range;
        double value;
        double down, up;
        bool canDown, canUp;
    };
    // The rows imply the ranges. Spike runs from 1.1 to 5.0 by 0.1, so from 7.3 minus gives 7.2
    // while plus clamps to 5.0. Daily starts at 1.2, so minus from 0.4 jumps up to that bound
    // while plus moves to 0.5. The five-hour interval steps by 5 up to 240, and the weekly one by
    // 30 from 30.
    const std::vector<Case> cases{
        {ruleRange(Rule::spike), 1.1, 1.1, 1.2, false, true},
        {ruleRange(Rule::spike), 5.0, 4.9, 5.0, true, false},
        {ruleRange(Rule::spike), 7.3, 7.2, 5.0, true, false},  // from above only minus is available
        {ruleRange(Rule::daily), 0.4, 1.2, 0.5, false, true},  // from below only plus
        {ruleRange(Rule::longRun), 12, 11.5, 12, true, false},
        {ruleRange(Rule::projects), 20, 19, 20, true, false},
        {ruleRange(Rule::reminder), 30, 30, 60, false, true},
        {levelRange(), 95, 90, 95, true, false},
        {intervalRange(Kind::fiveHour), 55, 50, 60, true, true},
        {intervalRange(Kind::fiveHour), 240, 235, 240, true, false},
        {intervalRange(Kind::weekly), 30, 30, 60, false, true},
    };
    // The case index is streamed into each failure so that the failing row can be found.
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const Press p = press(c.range, c.value);
        EXPECT_DOUBLE_EQ(p.down, c.down) << i;
        EXPECT_DOUBLE_EQ(p.up, c.up) << i;
        EXPECT_EQ(p.canDown, c.canDown) << i;
        EXPECT_EQ(p.canUp, c.canUp) << i;
    }
}

// Stepping away from a preset and back restores it, the strict factors included (exact equality).
TEST(RuleEditorRules, SteppingBackRestoresThePreset) {
    // upFirst picks the direction of the first press; trailing is the preset label expected once
    // the value is pressed back.
    struct Case {
        AlertRules rules;
        Rule rule;
        bool upFirst;
        QString trailing;
    };
    const std::vector<Case> cases{
        {AlertRules::standard(), Rule::spike, true, "预设：标准"},
        {AlertRules::strict(), Rule::spike, false, "预设：严格"},
        {AlertRules::strict(), Rule::daily, true, "预设：严格"},
        {AlertRules::relaxed(), Rule::longRun, true, "预设：宽松"},
    };
    for (const auto& c : cases) {
        const StepperRange r = ruleRange(c.rule);
        const double start = ruleValue(c.rule, c.rules);
        const double moved = c.upFirst ? DS::stepUp(start, r.upper, r.step) : DS::stepDown(start, r.lower, r.step);
        // A single step away must already differ from the preset, which is why the custom label
        // and description are expected right after it.
        const AlertRules custom = withRuleValue(c.rule, c.rules, moved);
        EXPECT_EQ(presetTrailing(custom), "预设：自定义");
        EXPECT_EQ(presetDescription(custom), "已按你的调整自定义。点上面任一预设可以恢复。");
        // The reverse press must give back the preset's own number, or presetTrailing keeps
        // reporting custom. Strict spike, for example, starts with a step down and returns with a
        // step up.
        const double back = c.upFirst ? DS::stepDown(moved, r.lower, r.step) : DS::stepUp(moved, r.upper, r.step);
        EXPECT_EQ(presetTrailing(withRuleValue(c.rule, custom, back)), c.trailing) << c.trailing.toStdString();
    }
}

TEST(RuleEditorRules, ValueTexts) {
    struct Case {
        Rule rule;
        double value;
        QString text;
    };
    // Spike and daily factors keep one decimal, so 1.55 shows as 1.6. Hours drop the decimal when
    // whole (3) and keep it otherwise (0.5).
    const std::vector<Case> cases{
        {Rule::spike, 1.5, "1.5 倍"},   {Rule::spike, 1.55, "1.6 倍"}, {Rule::daily, 2.0, "2.0 倍"},
        {Rule::longRun, 3.0, "3 小时"}, {Rule::longRun, 0.5, "0.5 小时"}, {Rule::projects, 5, "5 个"},
        {Rule::reminder, 120, "每 120 分钟"},
    };
    for (const auto& c : cases) EXPECT_EQ(ruleValueText(c.rule, c.value), c.text);
    // A factor of 1.55 from the file shows 1.6 and goes to 1.5 with one press on minus.
    EXPECT_DOUBLE_EQ(DS::stepDown(1.55, 1.1, 0.1), 1.5);
}

// Choosing a preset replaces the rule values but carries over the systemNotifications switch from
// the rules it starts from.
TEST(RuleEditorRules, PresetsKeepTheNotificationChoice) {
    AlertRules quiet = AlertRules::standard();
    quiet.systemNotifications = false;
    const AlertRules strict = choosePreset(quiet, Preset::strict);
    EXPECT_FALSE(strict.systemNotifications);
    EXPECT_EQ(strict.preset(), Preset::strict);
    EXPECT_EQ(presetTrailing(strict), "预设：严格");
    EXPECT_TRUE(ruleOn(Rule::reminder, strict));
    EXPECT_EQ(ruleValueText(Rule::reminder, ruleValue(Rule::reminder, strict)), "每 60 分钟");

    const AlertRules relaxed = choosePreset(AlertRules::standard(), Preset::relaxed);
    EXPECT_TRUE(relaxed.systemNotifications);
    EXPECT_FALSE(ruleOn(Rule::reminder, relaxed));
    EXPECT_TRUE(ruleStepperDisabled(Rule::reminder, relaxed));
    // With the reminder off, the disabled stepper still shows 30, the lowest value of the reminder
    // range.
    EXPECT_EQ(ruleValue(Rule::reminder, relaxed), 30);
}

TEST(RuleEditorRules, SwitchesWriteTheirDefaults) {
    AlertRules r = AlertRules::relaxed();
    r.reminderMinutes = 0;
    // Turning the reminder on from 0 writes the default of 120 minutes.
    EXPECT_EQ(withRuleOn(Rule::reminder, r, true).reminderMinutes, 120);
    r.reminderMinutes = 360;
    // Turning it off writes 0, whatever interval was set.
    EXPECT_EQ(withRuleOn(Rule::reminder, r, false).reminderMinutes, 0);
    EXPECT_FALSE(withRuleOn(Rule::longRun, r, false).longRun.enabled);
    EXPECT_TRUE(ruleStepperDisabled(Rule::longRun, withRuleOn(Rule::longRun, r, false)));

    struct Case {
        Kind kind;
        int64_t onMinutes;
    };
    // Each quota's repeat is switched off and then back on. Switching it on writes the per-kind
    // default (30 or 120), not the 15 or 60 the strict preset had.
    for (const auto& c : {Case{Kind::fiveHour, 30}, Case{Kind::weekly, 120}}) {
        AlertRules::Quota q = quotaOf(AlertRules::strict(), c.kind);  // 15 and 60 minutes before
        q = withRepeatOn(c.kind, q, false);
        EXPECT_EQ(q.repeatMinutes, 0);
        EXPECT_TRUE(repeatSteppersDisabled(q));
        // While the repeat is off, the interval stepper shows the lower bound of its range.
        EXPECT_EQ(intervalValue(c.kind, q), intervalRange(c.kind).lower);
        EXPECT_EQ(withRepeatOn(c.kind, q, true).repeatMinutes, c.onMinutes);
    }
}

TEST(RuleEditorRules, ChipsToggleASortedSetAndKeepForeignValues) {
    struct Case {
        std::vector<int64_t> before;
        int64_t pressed;
        std::vector<int64_t> after;
    };
    const std::vector<Case> cases{
        {{70, 85, 95}, 60, {60, 70, 85, 95}},
        {{60, 70, 85, 95}, 85, {60, 70, 95}},
        {{95, 42, 70}, 50, {42, 50, 70, 95}},
        {{80}, 80, {}},
    };
    // A pressed value that is absent is inserted in order, and a present one is removed. Values
    // that are not chips, such as 42, survive, and an unsorted input comes back sorted.
    for (const auto& c : cases) EXPECT_EQ(toggleThreshold(c.before, c.pressed), c.after);
    EXPECT_EQ(thresholdChips(), (std::vector<int64_t>{50, 60, 70, 80, 85, 90, 95}));
    EXPECT_EQ(chipAccessibleName(85, true), "85% 提醒，已开");
    EXPECT_EQ(chipAccessibleName(60, false), "60% 提醒，未开");
}

TEST(RuleEditorRules, IntervalTexts) {
    struct Case {
        int64_t minutes;
        QString text;
    };
    // Whole hours read as hours and every other count as minutes, so 90 stays as minutes.
    for (const auto& c : {Case{30, "每 30 分钟"}, Case{45, "每 45 分钟"}, Case{60, "每 1 小时"}, Case{90, "每 90 分钟"},
                          Case{120, "每 2 小时"}, Case{720, "每 12 小时"}})
        EXPECT_EQ(interval(c.minutes), c.text);
    // The five-hour interval at 55 minutes: plus lands on the hour.
    const StepperRange r = intervalRange(Kind::fiveHour);
    // 55 plus one step of 5 gives 60.0, which wholeNumber turns into 60 before formatting.
    EXPECT_EQ(interval(wholeNumber(DS::stepUp(55, r.upper, r.step))), "每 1 小时");
    EXPECT_EQ(levelText(85), "85% 起");
}

TEST(RuleEditorRules, WholeNumbersRoundAndSaturate) {
    constexpr int64_t top = std::numeric_limits<int64_t>::max(), bottom = std::numeric_limits<int64_t>::min();
    // Halves round away from zero, and 119.99999 reaches 120, so a near-whole double from stepping
    // keeps its whole minute. NaN gives 0, and values beyond int64 clamp to its limits.
    const std::vector<std::pair<double, int64_t>> cases{
        {2.4, 2}, {2.5, 3}, {-2.5, -3}, {119.99999, 120}, {std::nan(""), 0}, {1e19, top}, {-1e19, bottom},
        {std::numeric_limits<double>::infinity(), top}, {-std::numeric_limits<double>::infinity(), bottom},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(wholeNumber(value), expected) << value;
}

TEST(RuleEditorRules, RuleDetailsCarryTheWindows) {
    AlertRules r = AlertRules::standard();
    r.spike.windowMinutes = 1500;  // written without grouping
    r.longRun.gapMinutes = 10;
    // The window and gap minutes are written into the detail sentences.
    EXPECT_EQ(ruleDetail(Rule::spike, r), "最近 1500 分钟的用量超过你平时高峰小时的若干倍。");
    EXPECT_EQ(ruleDetail(Rule::longRun, r), "同一个会话连续运行超过这么久（两次调用间隔不超过 10 分钟算连续）。");
}

TEST(RuleEditorRules, TheNoteOnSavedSettingsThatCannotBeReadNamesTheFile) {
    const std::pair<std::optional<std::string>, std::optional<QString>> cases[] = {
        {std::nullopt, std::nullopt},
        {"/d/alert-rules.json：内容无法解析",
         QStringLiteral("已保存的提醒规则无法读取，正在使用标准规则。改动任一设置时，原文件会先另存一份。"
                        "（/d/alert-rules.json：内容无法解析）")},
    };
    // No failure gives no note; a failure's text is appended to the fixed note inside full-width
    // parentheses.
    for (const auto& [failure, text] : cases) EXPECT_EQ(savedRulesFailure(failure), text);
}

}  // namespace
}  // namespace tolvane
