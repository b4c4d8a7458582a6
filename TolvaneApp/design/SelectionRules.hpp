#pragma once
// Pure rules of the selection controls: the stepper's arithmetic and enable rules, the spring that moves
// a pill or underline, resolving a selection to an option, fonts and colours per state, and the texts the
// tool chip and legend entry give to tooltips and assistive technologies.
#include <QFont>
#include <QString>

#include <utility>
#include <vector>

#include "TolvaneApp/design/Palette.hpp"

namespace tolvane::DS {

/// One click of the stepper's minus: step × (round(v / step) − 1), halves away from zero, kept only when
/// not below `lower` (a result that is not a number gives `lower`). `step` must be positive. The value
/// snaps to its nearest step first; with a step of 1/n (0.1, 0.5) the multiple is k / n, so it lands on
/// the double nearest the decimal (12 steps of 0.1 are exactly 1.2).
double stepDown(double value, double lower, double step);
/// One click of plus: step × (round(v / step) + 1), kept only when below `upper`, else `upper`.
double stepUp(double value, double upper, double step);
bool canStepDown(double value, double lower, bool disabled);
bool canStepUp(double value, double upper, bool disabled);

/// Position along a damped spring at `seconds` after it started moving from 0 towards 1.
double springProgress(double seconds, double response, double dampingFraction);

/// Index of the option whose value equals `selection`, or −1.
template <class T>
int selectedIndex(const std::vector<std::pair<T, QString>>& options, const T& selection) {
    for (size_t i = 0; i < options.size(); ++i)
        if (options[i].first == selection) return static_cast<int>(i);
    return -1;
}

QFont segmentFont(bool compact, bool selected);
QFont tabFont(bool compact, bool selected);
/// Title colour of a segment or tab.
Palette::Token choiceColor(bool selected);

/// The tool's display name as text.
QString agentDisplayName(Agent agent);
QString agentChipAccessibleName(Agent agent, bool on);
QString legendToolTip(Agent agent, bool on);
QString legendAccessibleName(Agent agent, const QString& value);
QString legendAccessibleValue(bool on);

}  // namespace tolvane::DS
