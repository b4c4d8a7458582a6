#pragma once
// Pure rules of the meters, the sparkline and the tool marks.
#include <QString>

#include <string>
#include <vector>

#include "TolvaneApp/design/Palette.hpp"

namespace tolvane::DS {

/// Level colour of a used percentage: critical from 90, warning from 70, else good (also for NaN).
Palette::Token meterLevel(double usedPercent);
/// The warning triangle shows from 90.
bool meterShowsSymbol(double usedPercent);
/// Width of the filled bar in a track of `trackWidth`: at least a 5 px stub, at most the track.
double meterFill(double usedPercent, double trackWidth);
/// "%.0f%%": rounded, with a plain minus.
std::string meterPercentText(double usedPercent);
/// label + "额度已用 " + the percentage truncated toward zero + "%" (0 when not a finite number).
QString meterAccessibleName(const QString& label, double usedPercent);

struct SparkBar {
    double height;
    double opacity;
    friend bool operator==(const SparkBar&, const SparkBar&) = default;
};
/// One bar per value: max(2, v × 22 / m) high with m the largest value raised to at least 0.0001; the last
/// bar at opacity 1, the others at 0.45.
std::vector<SparkBar> sparkBars(const std::vector<double>& values);
/// Natural width of n bars 5 wide with spacing 3.
double sparkWidth(size_t count);

QString monogram(Agent agent);
double glyphFontSize(double size);
double glyphCornerRadius(double size);
double dotCornerRadius(double size);

}  // namespace tolvane::DS
