#pragma once
// Pieces the card bodies share: the content box inside the standard padding, the kicker line, thin rules
// and the statistics row of value-over-label pairs.
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <utility>
#include <vector>

namespace tolvane {

class CardCanvas;

namespace CardParts {

/// The frame inside the padding of the ledger, persona and summary cards (24 left and right, 26 top, 20
/// bottom).
QRectF content(const QRectF& frame);

/// The kicker (10 medium, tracking 0.8, opacity 0.55) with its top at `y`; its height.
double kicker(CardCanvas& canvas, const QRectF& box, double y, const QString& text, const QColor& color);

/// A rule 0.5 high across `box` with its top at `y`.
void rule(CardCanvas& canvas, const QRectF& box, double y, const QColor& color);

/// The statistics row: pairs sharing the width in equal columns 8 apart, each a value (15, one line,
/// shrinking down to `minScale`) over a label (10 at `labelOpacity`).
struct StatsStyle {
    QColor color;
    double labelOpacity = 0.55;
    double minScale = 1;
};
double statsHeight();
void stats(CardCanvas& canvas, const QRectF& box, double y, const std::vector<std::pair<QString, QString>>& pairs,
           const StatsStyle& style);

}  // namespace CardParts

}  // namespace tolvane
