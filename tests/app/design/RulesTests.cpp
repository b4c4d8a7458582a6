/*
 * Checks the pure design rules behind the controls by calling each rule with fixed inputs and
 * comparing the result to expected values: button opacity and colours, stepper arithmetic and
 * enabling, spring progress, selection fonts and texts, the quota meter, sparkline bars, glyph
 * sizes, severity styles, email button texts and ledger columns. Most tests are table-driven: a
 * local Row struct puts inputs beside expected outputs, a loop checks each row, and SCOPED_TRACE
 * names the input that failed. NaN inputs are checked where a rule must fall back to a bound or a
 * default rather than pass NaN on.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "TolvaneApp/design/ButtonStyle.hpp"
#include "TolvaneApp/design/MeterRules.hpp"
#include "TolvaneApp/design/RowRules.hpp"
#include "TolvaneApp/design/SelectionRules.hpp"
#include "TolvaneApp/design/Typography.hpp"

using namespace tolvane;
using namespace tolvane::DS;
using Palette::Token;

namespace {
// Shared quiet NaN used by the stepper, meter and sparkline tests to check each fallback.
const double notANumber = std::numeric_limits<double>::quiet_NaN();
}

TEST(DesignRules, ButtonOpacityAndColours) {
    EXPECT_EQ(buttonOpacity(true, false), 1.0);
    EXPECT_EQ(buttonOpacity(true, true), 0.75);
    // A disabled button stays at 0.4 whether pressed or not, so the pressed flag only matters
    // while enabled.
    EXPECT_EQ(buttonOpacity(false, false), 0.4);
    EXPECT_EQ(buttonOpacity(false, true), 0.4);
    // Only the ghost button changes colour while pressed.
    EXPECT_EQ(buttonColors(ButtonKind::primary, true), buttonColors(ButtonKind::primary, false));
    // ButtonColors compares as three slots: the unpressed ghost has ink in the first and the other
    // two empty, and pressing fills only the second slot with the fill token.
    EXPECT_EQ(buttonColors(ButtonKind::ghost, false), (ButtonColors{Token::ink, std::nullopt, std::nullopt}));
    EXPECT_EQ(buttonColors(ButtonKind::ghost, true), (ButtonColors{Token::ink, Token::fill, std::nullopt}));
    // The danger row and the pressed secondary row share surface and fillStrong in the second and
    // third slots and differ only in the first token.
    EXPECT_EQ(buttonColors(ButtonKind::danger, false), (ButtonColors{Token::critical, Token::surface, Token::fillStrong}));
    EXPECT_EQ(buttonColors(ButtonKind::secondary, true), (ButtonColors{Token::ink, Token::surface, Token::fillStrong}));
}

TEST(DesignRules, StepperArithmeticAndEnableRules) {
    // v is the current value, lower and upper the bounds, step the increment, down and up the
    // expected results of one step, and canDown and canUp whether each button is enabled.
    struct Row { double v, lower, upper, step, down, up; bool canDown, canUp; };
    const Row rows[] = {
        {1, 1, 10, 1, 1, 2, false, true},         // at the lower bound minus is off
        {10, 1, 10, 1, 9, 10, true, false},       // at the upper bound plus is off
        {1, 0.5, 10, 1, 0.5, 2, true, true},      // round(0) is below the bound: the bound
        {0.5, 0.5, 10, 1, 0.5, 2, false, true},
        {1.25, 0, 10, 0.5, 1, 2, true, true},     // halves away from zero: round(3.5)=4, round(1.5)=2
        {2.3, 0, 10, 1, 1, 3, true, true},        // off the grid: snaps to it
        {12, 1, 10, 1, 11, 10, true, false},      // above the upper bound
        {-1.5, -10, 10, 1, -3, -1, true, true},   // round(-2.5)=-3, round(-0.5)=-1
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.v);
        // The expected values follow round((v ± step) / step) × step with halves rounded away from
        // zero, then a clamp to the one bound passed; in the 1.25 row (1.25 + 0.5) / 0.5 = 3.5
        // rounds to 4, giving 2, and (1.25 − 0.5) / 0.5 = 1.5 rounds to 2, giving 1. Only the
        // bound in the direction of travel clamps, so 12 steps down to 11.
        EXPECT_DOUBLE_EQ(stepDown(r.v, r.lower, r.step), r.down);
        EXPECT_DOUBLE_EQ(stepUp(r.v, r.upper, r.step), r.up);
        // Enabling compares the value with its bound only; a true third argument turns both
        // buttons off in every row.
        EXPECT_EQ(canStepDown(r.v, r.lower, false), r.canDown);
        EXPECT_EQ(canStepUp(r.v, r.upper, false), r.canUp);
        EXPECT_FALSE(canStepDown(r.v, r.lower, true));
        EXPECT_FALSE(canStepUp(r.v, r.upper, true));
    }
    // A NaN value steps straight to the bound passed, in either direction.
    EXPECT_EQ(stepDown(notANumber, 1, 1), 1);
    EXPECT_EQ(stepUp(notANumber, 10, 1), 10);
}

// Steps of 1/n land exactly on the decimal a settings preset holds, and a value between steps snaps first.
TEST(DesignRules, StepperLandsOnTheDecimal) {
    // Exact EXPECT_EQ rather than DOUBLE_EQ, so the result must be the very double the literal 1.2
    // holds.
    EXPECT_EQ(stepUp(1.1, 5, 0.1), 1.2);  // 12 × 0.1 would be 1.2000000000000002
    EXPECT_EQ(stepDown(1.3, 1.1, 0.1), 1.2);
    EXPECT_EQ(stepUp(0.5, 12, 0.5), 1.0);
    EXPECT_EQ(stepDown(1.55, 1.1, 0.1), 1.5);  // shown as 1.6: one step down
    // Upward from 1.55 lands on 1.7, one step above the 1.6 it is shown as.
    EXPECT_EQ(stepUp(1.55, 5, 0.1), 1.7);
}

TEST(DesignRules, SpringSettlesOnTarget) {
    // The spring starts at exactly 0, passes 0.2 by t = 0.05 and is within 1e-3 of 1 by t = 0.3.
    EXPECT_EQ(springProgress(0, 0.18, 0.85), 0);
    EXPECT_GT(springProgress(0.05, 0.18, 0.85), 0.2);
    EXPECT_NEAR(springProgress(0.3, 0.18, 0.85), 1.0, 1e-3);
    double peak = 0;
    // Samples every 0.005 from 0 to 0.5 and keeps the highest value, so any overshoot past 1.02
    // fails.
    for (double t = 0; t < 0.5; t += 0.005) peak = std::max(peak, springProgress(t, 0.2, 0.85));
    EXPECT_LT(peak, 1.02);  // damping 0.85 barely overshoots
}

TEST(DesignRules, SelectionFontsColoursAndTexts) {
    // An empty optional is an option of its own, so asking for no value finds index 1, and a value
    // no option holds gives -1.
    const std::vector<std::pair<std::optional<int>, QString>> options{{1, "a"}, {std::nullopt, "b"}, {3, "c"}};
    EXPECT_EQ(selectedIndex(options, std::optional<int>(3)), 2);
    EXPECT_EQ(selectedIndex(options, std::optional<int>()), 1);
    EXPECT_EQ(selectedIndex(options, std::optional<int>(9)), -1);

    // segmentFont's first flag picks the caption sizes over the body sizes and its second the
    // medium weight; for tabFont the first flag makes the second irrelevant.
    EXPECT_EQ(segmentFont(true, true), Typo::captionMedium());
    EXPECT_EQ(segmentFont(true, false), Typo::caption());
    EXPECT_EQ(segmentFont(false, true), Typo::bodyMedium());
    EXPECT_EQ(tabFont(true, true), Typo::caption());  // compact tabs mark the selection by colour only
    EXPECT_EQ(tabFont(false, false), Typo::body());
    EXPECT_EQ(choiceColor(false), Token::inkSecondary);

    // The chip and legend texts are fixed Chinese phrases built around the agent's display name;
    // the legend name appends the preformatted amount after a space.
    EXPECT_EQ(agentChipAccessibleName(Agent::codex, true), QString::fromUtf8("Codex，已选"));
    EXPECT_EQ(agentChipAccessibleName(Agent::codex, false), QString::fromUtf8("Codex，未选"));
    EXPECT_EQ(legendToolTip(Agent::claude, true), QString::fromUtf8("点一下不看 Claude Code"));
    EXPECT_EQ(legendToolTip(Agent::claude, false), QString::fromUtf8("点一下加回 Claude Code"));
    EXPECT_EQ(legendAccessibleName(Agent::claude, QString::fromUtf8("1.2 万")), QString::fromUtf8("Claude Code 1.2 万"));
    EXPECT_EQ(legendAccessibleValue(true), QString::fromUtf8("已显示"));
    EXPECT_EQ(legendAccessibleValue(false), QString::fromUtf8("已隐藏"));
}

TEST(DesignRules, QuotaMeter) {
    // u is the used percentage; a null text skips the percent-text check for that row.
    struct Row { double u; Token level; bool symbol; double fill; const char* text; const char* a11y; };
    const Row rows[] = {
        {69.9, Token::good, false, 69.9, "70%", "5 小时额度已用 69%"},
        {70, Token::warning, false, 70, "70%", "5 小时额度已用 70%"},
        {89.99, Token::warning, false, 89.99, "90%", "5 小时额度已用 89%"},
        {90, Token::critical, true, 90, "90%", "5 小时额度已用 90%"},
        {0, Token::good, false, 5, "0%", "5 小时额度已用 0%"},
        {150, Token::critical, true, 100, "150%", "5 小时额度已用 150%"},
        {-3, Token::good, false, 5, "-3%", "5 小时额度已用 -3%"},
        {42.6, Token::good, false, 42.6, "43%", "5 小时额度已用 42%"},
        {notANumber, Token::good, false, 5, "nan%", "5 小时额度已用 0%"},
        {1e300, Token::critical, true, 100, nullptr, "5 小时额度已用 9223372036854775807%"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.u);
        // Levels switch at 70 to warning and at 90 to critical, which alone also shows a symbol;
        // fill is floored at 5 and capped at the maximum passed, 100.
        EXPECT_EQ(meterLevel(r.u), r.level);
        EXPECT_EQ(meterShowsSymbol(r.u), r.symbol);
        EXPECT_NEAR(meterFill(r.u, 100), r.fill, 1e-9);
        // The percent text rounds (69.9 gives 70%) while the accessible name truncates (69.9 gives
        // 69%, 89.99 gives 89%), so the two can differ near a threshold; NaN reads as 0 in the
        // name, and 1e300, whose text is not checked, saturates to the largest 64-bit integer.
        if (r.text) {
            EXPECT_EQ(meterPercentText(r.u), r.text);
        }
        EXPECT_EQ(meterAccessibleName(QString::fromUtf8("5 小时"), r.u), QString::fromUtf8(r.a11y));
    }
}

TEST(DesignRules, SparklineBars) {
    // The rows fit a first field scaled so the largest value reaches 22, floored at 2 for zero,
    // negative and NaN values, and a second field of 0.45 for every bar but the last, which gets
    // 1; for {1, 4, 2}, 22 × 1 / 4 = 5.5 and 22 × 2 / 4 = 11.
    struct Row { std::vector<double> values; std::vector<SparkBar> bars; };
    const Row rows[] = {
        {{0, 0, 0}, {{2, 0.45}, {2, 0.45}, {2, 1}}},
        {{}, {}},
        {{1, 4, 2}, {{5.5, 0.45}, {22, 0.45}, {11, 1}}},
        {{3}, {{22, 1}}},
        {{-5, 10}, {{2, 0.45}, {22, 1}}},
        {{notANumber, 2}, {{2, 0.45}, {22, 1}}},
    };
    for (const Row& r : rows) EXPECT_EQ(sparkBars(r.values), r.bars);
    // An empty series is zero wide.
    EXPECT_EQ(sparkWidth(0), 0);
    EXPECT_EQ(sparkWidth(3), 21);
}

TEST(DesignRules, GlyphsAndMarks) {
    EXPECT_EQ(monogram(Agent::claude), "Cc");
    EXPECT_EQ(monogram(Agent::codex), "Cx");
    EXPECT_EQ(monogram(Agent::gemini), "Gm");
    // Glyph metrics scale with the size passed: 13.44 is 0.42 × 32, 8.96 is 0.28 × 32 and 2.4 is
    // 0.3 × 8; NEAR absorbs the floating error of those products.
    EXPECT_NEAR(glyphFontSize(32), 13.44, 1e-12);
    EXPECT_NEAR(glyphCornerRadius(32), 8.96, 1e-12);
    EXPECT_NEAR(dotCornerRadius(8), 2.4, 1e-12);

    struct Row { AlertSeverity severity; const char* symbol; Token color; const char* name; };
    // The same symbol names are checked to exist in DesignSymbols.EverySymbolTheControlsUseExists.
    const Row rows[] = {{AlertSeverity::info, "info.circle.fill", Token::inkSecondary, "提示"},
                        {AlertSeverity::warning, "exclamationmark.triangle.fill", Token::warningText, "注意"},
                        {AlertSeverity::critical, "exclamationmark.octagon.fill", Token::critical, "紧急"}};
    for (const Row& r : rows) {
        const SeverityStyle s = severityStyle(r.severity);
        EXPECT_EQ(s.symbol, r.symbol);
        EXPECT_EQ(s.color, r.color);
        EXPECT_EQ(s.name, QString::fromUtf8(r.name));
    }
}

TEST(DesignRules, EmailButtonTexts) {
    // label is optional in both the row and the result, so presence is compared before the text.
    struct Row { bool hidden, labeled; const char* symbol; std::optional<const char*> label; const char* tip; const char* a11y; };
    // The hidden flag picks the symbol and which action the tooltip and name offer; the labeled
    // flag only decides whether a label exists.
    const Row rows[] = {{false, true, "eye", "隐藏邮箱", "隐藏邮箱（截图、投屏时用）", "隐藏邮箱"},
                        {true, true, "eye.slash", "已隐藏邮箱", "显示邮箱", "显示邮箱"},
                        {false, false, "eye", std::nullopt, "隐藏邮箱（截图、投屏时用）", "隐藏邮箱"},
                        {true, false, "eye.slash", std::nullopt, "显示邮箱", "显示邮箱"}};
    for (const Row& r : rows) {
        const EmailButtonTexts t = emailButtonTexts(r.hidden, r.labeled);
        EXPECT_EQ(t.symbol, r.symbol);
        EXPECT_EQ(t.label.has_value(), r.label.has_value());
        if (r.label) {
            EXPECT_EQ(*t.label, QString::fromUtf8(*r.label));
        }
        EXPECT_EQ(t.tooltip, QString::fromUtf8(r.tip));
        EXPECT_EQ(t.accessibleName, QString::fromUtf8(r.a11y));
    }
}

TEST(DesignRules, LedgerColumnsKeepTheValueWhole) {
    const LedgerColumns c = ledgerColumns(300, 1000, 30.0, 40);
    EXPECT_EQ(c.valueW, 64);  // at least 64 wide
    EXPECT_EQ(c.valueX, 236);
    // The share column sits its own width, 30, and a gap of 12 left of the value column, at 194;
    // the name width is 194 less 12, 8 and 12.
    EXPECT_EQ(c.shareX, 236 - 12 - 30);
    EXPECT_EQ(c.nameW, 194 - 12 - 8 - 12);
    // With no share column the name takes the second argument, 50, so that argument bounds the
    // name width.
    EXPECT_EQ(ledgerColumns(300, 50, std::nullopt, 40).nameW, 50);
    // When the total is too small for the other columns, the name width is 0, not negative.
    EXPECT_EQ(ledgerColumns(40, 50, 30.0, 90).nameW, 0);
}
