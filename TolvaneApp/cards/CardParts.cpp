/*
 * Draws pieces that several card bodies share. Each piece gets a box and a top y, so the caller
 * keeps track of vertical position. kicker returns its height, and statsHeight gives the stats
 * row's height before it is drawn, so cards can lay that row out from the bottom up.
 */
#include "TolvaneApp/cards/CardParts.hpp"

#include <algorithm>

#include "TolvaneApp/cards/CardCanvas.hpp"
#include "TolvaneApp/cards/CardFont.hpp"
#include "TolvaneApp/cards/CardInk.hpp"

namespace tolvane::CardParts {

namespace {
QFont valueFont() { return CardFont::system(15); }
QFont labelFont() { return CardFont::system(10); }
}  // namespace

QRectF content(const QRectF& frame) { return frame.adjusted(24, 26, -24, -20); }

double kicker(CardCanvas& canvas, const QRectF& box, double y, const QString& text, const QColor& color) {
    const QFont font = CardFont::tracked(CardFont::system(10, QFont::Medium), 0.8);
    const double h = CardCanvas::lineHeight(font);
    // The kicker is elided to one line, so a long title never pushes the content down.
    canvas.line(QRectF(box.left(), y, box.width(), h), font, CardInk::faded(color, 0.55),
                canvas.elide(font, text, box.width(), Qt::ElideRight));
    return h;
}

void rule(CardCanvas& canvas, const QRectF& box, double y, const QColor& color) {
    canvas.fill(QRectF(box.left(), y, box.width(), 0.5), color);
}

// The value line, a 2-point gap, then the label line, the same offsets stats draws with.
double statsHeight() { return CardCanvas::lineHeight(valueFont()) + 2 + CardCanvas::lineHeight(labelFont()); }

void stats(CardCanvas& canvas, const QRectF& box, double y, const std::vector<std::pair<QString, QString>>& pairs,
           const StatsStyle& style) {
    // No pairs draws nothing, which also keeps the column width from dividing by zero.
    if (pairs.empty()) return;
    const auto n = static_cast<double>(pairs.size());
    // n columns share the width less n − 1 gaps of 8: 312 points with 3 pairs gives columns of
    // about 98.67.
    const double column = (box.width() - (n - 1) * 8) / n;
    const double valueH = CardCanvas::lineHeight(valueFont()), labelH = CardCanvas::lineHeight(labelFont());
    double x = box.left();
    for (const auto& [value, label] : pairs) {
        // A value is first shrunk toward minScale and then elided if it is still too wide; a label
        // is only elided.
        const QFont fitted = canvas.fit(valueFont(), value, column, style.minScale);
        canvas.line(QRectF(x, y, column, valueH), fitted, style.color, canvas.elide(fitted, value, column, Qt::ElideRight));
        canvas.line(QRectF(x, y + valueH + 2, column, labelH), labelFont(), CardInk::faded(style.color, style.labelOpacity),
                    canvas.elide(labelFont(), label, column, Qt::ElideRight));
        x += column + 8;
    }
}

}  // namespace tolvane::CardParts
