#include "TolvaneApp/design/SelectionRules.hpp"

#include <cassert>
#include <cmath>

#include "TolvaneApp/design/Typography.hpp"

namespace tolvane::DS {

QString agentDisplayName(Agent agent) {
    const std::string_view n = displayName(agent);
    return QString::fromUtf8(n.data(), static_cast<qsizetype>(n.size()));
}

namespace {
// k steps as a number: a step that is the reciprocal of a whole number (0.1, 0.5) divides k by that
// number, so 12 steps of 0.1 give exactly 1.2 (12 × 0.1 is one unit in the last place above it).
double multipleOf(double k, double step) {
    const double per = std::round(1 / step);
    if (per > 1 && std::abs(1 / per - step) <= 1e-12 * step) return k / per;
    return k * step;
}

// The number of whole steps nearest `value` (halves away from zero). Counted before the press is added,
// so a value between two steps snaps first: 1.55 shows as 1.6, and minus gives 1.5 (computing
// (1.55 − 0.1) / 0.1 first gives 14.4999… and 1.4).
double stepIndex(double value, double step) {
    const double per = std::round(1 / step);
    if (per > 1 && std::abs(1 / per - step) <= 1e-12 * step) return std::round(value * per);
    return std::round(value / step);
}
}  // namespace

double stepDown(double value, double lower, double step) {
    assert(step > 0);
    const double next = multipleOf(stepIndex(value, step) - 1, step);
    return (next >= lower) ? next : lower;  // NaN compares false: lower
}

double stepUp(double value, double upper, double step) {
    assert(step > 0);
    const double next = multipleOf(stepIndex(value, step) + 1, step);
    return (next < upper) ? next : upper;
}

bool canStepDown(double value, double lower, bool disabled) { return !disabled && !(value <= lower); }
bool canStepUp(double value, double upper, bool disabled) { return !disabled && !(value >= upper); }

double springProgress(double seconds, double response, double dampingFraction) {
    if (seconds <= 0) return 0;
    const double omega = 2 * M_PI / response;
    const double zeta = std::min(dampingFraction, 0.999);
    const double omegaD = omega * std::sqrt(1 - zeta * zeta);
    const double decay = std::exp(-zeta * omega * seconds);
    return 1 - decay * (std::cos(omegaD * seconds) + zeta * omega / omegaD * std::sin(omegaD * seconds));
}

QFont segmentFont(bool compact, bool selected) {
    if (compact) return selected ? Typo::captionMedium() : Typo::caption();
    return selected ? Typo::bodyMedium() : Typo::body();
}

QFont tabFont(bool compact, bool selected) {
    if (compact) return Typo::caption();
    return selected ? Typo::bodyMedium() : Typo::body();
}

Palette::Token choiceColor(bool selected) {
    return selected ? Palette::Token::ink : Palette::Token::inkSecondary;
}

QString agentChipAccessibleName(Agent agent, bool on) {
    return agentDisplayName(agent) + (on ? QString::fromUtf8("，已选") : QString::fromUtf8("，未选"));
}

QString legendToolTip(Agent agent, bool on) {
    return (on ? QString::fromUtf8("点一下不看 ") : QString::fromUtf8("点一下加回 ")) + agentDisplayName(agent);
}

QString legendAccessibleName(Agent agent, const QString& value) { return agentDisplayName(agent) + QStringLiteral(" ") + value; }

QString legendAccessibleValue(bool on) { return on ? QString::fromUtf8("已显示") : QString::fromUtf8("已隐藏"); }

}  // namespace tolvane::DS
