/*
 * Pure arithmetic behind the meters, the sparkline and the tool marks, so the widgets only paint
 * what these functions return. The thresholds compare with >=, so exactly 70 and 90 fall into the
 * higher level. NaN fails every comparison and stays at the lowest level.
 */
#include "TolvaneApp/design/MeterRules.hpp"

#include <algorithm>
#include <cmath>

#include "TolvaneCore/alerts/AlertNumbers.hpp"
#include "TolvaneCore/base/Saturating.hpp"
#include "TolvaneCore/base/Text.hpp"

namespace tolvane::DS {

namespace {
// The smallest filled width, so a meter stays visible even at 0 %.
constexpr double stub = 5;
constexpr double sparkHeight = 22, sparkMinBar = 2, sparkBarWidth = 5, sparkSpacing = 3, sparkFloor = 0.0001;
}  // namespace

Palette::Token meterLevel(double u) {
    if (u >= 90) return Palette::Token::critical;
    if (u >= 70) return Palette::Token::warning;
    return Palette::Token::good;
}

bool meterShowsSymbol(double u) { return u >= 90; }

double meterFill(double u, double trackWidth) {
    const double ratio = u / 100;
    double f = 0;
    if (ratio >= 1) f = 1;
    else if (ratio >= 0) f = ratio;  // NaN and negatives stay 0
    // For example, 50 % of a 200 px track gives 100, and 1 % gives max(5, 2) = 5. A 3 px track
    // still gets the 5 px stub, because the upper bound is also raised to 5.
    return std::min(std::max(stub, trackWidth * f), std::max(stub, trackWidth));
}

std::string meterPercentText(double u) { return AlertNumbers::fixed(u, 0) + "%"; }

QString meterAccessibleName(const QString& label, double u) {
    // Truncates toward zero, so 89.9 is read out as 89 here while the shown percentage rounds to
    // 90.
    const int64_t whole = std::isfinite(u) ? saturatingTruncate(u) : 0;
    return label + QString::fromUtf8("额度已用 ") + QString::fromStdString(Text::digits(whole)) + QStringLiteral("%");
}

std::vector<SparkBar> sparkBars(const std::vector<double>& values) {
    double m = 0;
    for (double v : values)
        if (v > m) m = v;
    // Raising m keeps a series of zeros or negatives from dividing by 0. Every such bar comes out
    // at the 2 px minimum.
    if (!(m > sparkFloor)) m = sparkFloor;
    std::vector<SparkBar> bars;
    bars.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const double h = values[i] * sparkHeight / m;
        bars.push_back({h > sparkMinBar ? std::min(h, sparkHeight) : sparkMinBar, i + 1 == values.size() ? 1.0 : 0.45});
    }
    return bars;
}

double sparkWidth(size_t count) {
    return count == 0 ? 0 : count * sparkBarWidth + (count - 1) * sparkSpacing;
}

QString monogram(Agent agent) {
    switch (agent) {
        case Agent::claude: return QStringLiteral("Cc");
        case Agent::codex: return QStringLiteral("Cx");
        case Agent::gemini: return QStringLiteral("Gm");
    }
    // Reached only for a value outside the listed enumerators, which falls back to the first
    // monogram.
    return QStringLiteral("Cc");
}

double glyphFontSize(double size) { return 0.42 * size; }
double glyphCornerRadius(double size) { return 0.28 * size; }
double dotCornerRadius(double size) { return 0.3 * size; }

}  // namespace tolvane::DS
