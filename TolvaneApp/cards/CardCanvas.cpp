/*
 * Draws card text and fills through one QPainter. Every size is given in card points and converted
 * for the device's dots per inch in forDevice, so a card measures and paints alike in a screen
 * preview and in a scaled image. line places a run in a box by alignment and hands it to lineAt,
 * which paints it and, when a log vector was given, records its text, line box, baseline, size,
 * first family and colour. wrap breaks text into lines, which paragraph and paragraphHeight build
 * on, and fit and elide shorten one-line text.
 */
#include "TolvaneApp/cards/CardCanvas.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPaintDevice>
#include <QTextLayout>

#include <algorithm>

#include "TolvaneApp/cards/CardFont.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane {

// The device's logical vertical DPI drives every font conversion. With no paint device, or a
// device reporting zero or less, 96 is used, so forDevice never divides by zero.
CardCanvas::CardCanvas(QPainter& painter, std::vector<DrawnText>* log)
    : painter_(painter), log_(log), dpi_(painter.device() ? painter.device()->logicalDpiY() : 96.0) {
    if (dpi_ <= 0) dpi_ = 96.0;
}

// Turns a card-point size into the point size that renders at that many logical pixels here: a
// 16-point card font becomes 12 points at 96 DPI and 8 points at 144 DPI, and both draw 16 pixels
// tall.
QFont CardCanvas::forDevice(const QFont& font) const {
    QFont f = font;
    f.setPointSizeF(DS::pixelSize(font) * 72.0 / dpi_);
    return f;
}

// Measured with the converted font against the painter's own device, so widths agree with what
// lineAt draws.
double CardCanvas::advance(const QFont& font, const QString& text) const {
    return QFontMetricsF(forDevice(font), painter_.device()).horizontalAdvance(text);
}

double CardCanvas::lineHeight(const QFont& font) { return DS::lineHeight(font); }

// Where the baseline sits in a line box of this font's height, found by asking DS::baselineInBox
// about a box at the origin.
double CardCanvas::baselineOffset(const QFont& font) {
    const double h = lineHeight(font);
    return DS::baselineInBox(QRectF(0, 0, 1, h), font);
}

void CardCanvas::line(const QRectF& box, const QFont& font, const QColor& color, const QString& text,
                      Qt::Alignment horizontal) {
    double x = box.left();
    if (horizontal & (Qt::AlignRight | Qt::AlignHCenter)) {  // only these need the text's width
        const double w = advance(font, text);
        // For a box from 10 to 110 and a run 40 wide, right alignment starts at 70 and centring at
        // 60 − 20 = 40. The baseline always comes from the box, so vertical alignment flags have
        // no effect.
        x = (horizontal & Qt::AlignRight) ? box.right() - w : box.center().x() - w / 2;
    }
    lineAt(x, DS::baselineInBox(box, font), font, color, text);
}

void CardCanvas::lineAt(double x, double baseline, const QFont& font, const QColor& color, const QString& text) {
    // Empty runs are neither drawn nor logged, so blank wrapped lines only take up space.
    if (text.isEmpty()) return;
    // Font and pen are set between save and restore, so the caller's painter state is left as it
    // was.
    painter_.save();
    painter_.setFont(forDevice(font));
    painter_.setPen(color);
    painter_.drawText(QPointF(x, baseline), text);  // plain text: never read as markup
    painter_.restore();
    if (log_) {
        // The logged box is one line height tall and as wide as the run's advance, with its top
        // found by subtracting the baseline offset from the baseline.
        const double top = baseline - baselineOffset(font);
        log_->push_back({text, QRectF(x, top, advance(font, text), lineHeight(font)), baseline, DS::pixelSize(font),
                         font.families().value(0), color});
    }
}

// Each part between '\n' characters is laid out on its own, so an explicit break always starts a
// new line. Within a part, lines break at word boundaries, or anywhere when a word is wider than
// width.
QStringList CardCanvas::wrap(const QFont& font, const QString& text, double width) const {
    QStringList lines;
    const QFont f = forDevice(font);
    for (const QString& part : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(part, f, painter_.device());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            l.setLineWidth(width);
            // Each line is cut from the part by its text range and trimmed, dropping the space
            // left at a break.
            lines << part.mid(l.textStart(), l.textLength()).trimmed();
        }
        layout.endLayout();
        // An empty part, as between two consecutive '\n', still adds an empty entry, so even an
        // empty text yields at least one entry.
        if (part.isEmpty()) lines << QString();
    }
    return lines;
}

double CardCanvas::paragraphHeight(const QFont& font, const QString& text, double width, double spacing) const {
    const auto n = static_cast<double>(wrap(font, text, width).size());
    // n lines take n line heights and n − 1 gaps: 3 lines of height 20 with spacing 6 give 72.
    return n <= 0 ? 0 : n * lineHeight(font) + (n - 1) * spacing;
}

double CardCanvas::paragraph(QPointF topLeft, double width, const QFont& font, const QColor& color,
                             const QString& text, double spacing) {
    const QStringList lines = wrap(font, text, width);
    double y = topLeft.y();
    for (const QString& l : lines) {
        lineAt(topLeft.x(), y + baselineOffset(font), font, color, l);
        y += lineHeight(font) + spacing;
    }
    // Subtracting the spacing added after the last line gives n·height + (n − 1)·spacing, the same
    // as paragraphHeight for the same text and width.
    return lines.isEmpty() ? 0 : y - spacing - topLeft.y();
}

// Text that already fits, or has no width because it is empty, comes back in the unchanged font.
QFont CardCanvas::fit(const QFont& font, const QString& text, double width, double minScale) const {
    const double natural = advance(font, text);
    if (natural <= width || natural <= 0) return font;
    // The first guess scales by the ratio of the widths: text 300 wide for a width of 240 starts
    // at 0.8, and never below minScale.
    double scale = std::max(minScale, width / natural);
    QFont f = CardFont::scaled(font, scale);
    // Hinting and tracking keep the width from scaling exactly: step down until it fits.
    while (scale > minScale && advance(f, text) > width) {
        // Each retry drops 0.01. At minScale the loop stops even if the text is still too wide,
        // which is why the cards also elide fitted text.
        scale = std::max(minScale, scale - 0.01);
        f = CardFont::scaled(font, scale);
    }
    return f;
}

// elidedText puts the ellipsis on the side that mode names, and returns text that already fits
// whole.
QString CardCanvas::elide(const QFont& font, const QString& text, double width, Qt::TextElideMode mode) const {
    return QFontMetricsF(forDevice(font), painter_.device()).elidedText(text, mode, width);
}

void CardCanvas::fill(const QRectF& rect, const QColor& color) { painter_.fillRect(rect, color); }

}  // namespace tolvane
