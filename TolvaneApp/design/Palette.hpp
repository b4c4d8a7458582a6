#pragma once
// The app's colours: every token has a light and a dark value and resolves each time it is drawn,
// through the one appearance of the process (Appearance.hpp).
#include <QColor>

#include <array>
#include <cstdint>

#include "TolvaneCore/records/UsageRecords.hpp"

namespace tolvane::DS {

/// One appearance-dependent colour: 0xRRGGBB values with their alphas.
struct DynamicColor {
    uint32_t light = 0;
    uint32_t dark = 0;
    double lightAlpha = 1;
    double darkAlpha = 1;

    QColor resolve(bool isDark) const;
    friend bool operator==(const DynamicColor&, const DynamicColor&) = default;
};

/// An sRGB colour from 0xRRGGBB and an alpha between 0 and 1.
QColor srgb(uint32_t rgb, double alpha = 1);

namespace Palette {

enum class Token {
    canvas, surface, overlay, ink, inkSecondary, inkTertiary, inkDisabled, hairline, fill, fillStrong,
    action, onAction, tintCream, tintPeach, good, warning, critical, goodText, warningText, gridline,
};
inline constexpr int tokenCount = 20;

DynamicColor dynamic(Token token);
DynamicColor agentDynamic(Agent agent);
DynamicColor agentTintDynamic(Agent agent);

/// The token under the current appearance.
QColor color(Token token);

QColor canvas();
QColor surface();
QColor overlay();
QColor ink();
QColor inkSecondary();
QColor inkTertiary();
QColor inkDisabled();
QColor hairline();
QColor fill();
QColor fillStrong();
QColor action();
QColor onAction();
QColor tintCream();
QColor tintPeach();
QColor good();
QColor warning();
QColor critical();
QColor goodText();
QColor warningText();
QColor gridline();

/// The tool's colour and its pale tile colour under the current appearance.
QColor agent(Agent agent);
QColor agentTint(Agent agent);

}  // namespace Palette
}  // namespace tolvane::DS
