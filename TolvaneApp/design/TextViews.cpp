/*
 * TextLine paints one line in a font and a palette token, eliding at paint time when a mode is
 * set. WrapText breaks text with layoutLines, and its height-for-width, size hint and painting all
 * use that function, so the line count that is measured is the one that is painted. WrapText keeps
 * the last height-for-width answer and its natural hint; setText clears both.
 */
#include "TolvaneApp/design/TextViews.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane {

TextLine::TextLine(QString text, QFont font, DS::Palette::Token color, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), font_(std::move(font)), color_(color) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    DS::followAppearance(this);
}

void TextLine::setText(QString text) {
    // Equal text returns early, so nothing is laid out or painted again.
    if (text == text_) return;
    text_ = std::move(text);
    updateGeometry();
    update();
}

void TextLine::setColor(DS::Palette::Token color) {
    color_ = color;
    update();
}

void TextLine::setElide(Qt::TextElideMode mode) {
    elide_ = mode;
    // The minimum size depends on the mode, so the layout is told to ask again.
    updateGeometry();
}

void TextLine::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

QSize TextLine::sizeHint() const {
    return {static_cast<int>(std::ceil(DS::textWidth(font_, text_))), static_cast<int>(std::ceil(DS::lineHeight(font_)))};
}

QSize TextLine::minimumSizeHint() const {
    if (elide_ == Qt::ElideNone) return sizeHint();
    // With eliding on, the minimum width is three ellipsis widths. For example, a 8.4 px ellipsis
    // gives 9 * 3 = 27 px, at the full line height.
    return {static_cast<int>(std::ceil(DS::textWidth(font_, QStringLiteral("…")))) * 3, sizeHint().height()};
}

void TextLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QString shown = text_;
    // Eliding happens against the current width at each paint, so resizing needs no extra state.
    if (elide_ != Qt::ElideNone) shown = QFontMetricsF(font_).elidedText(text_, elide_, width());
    DS::drawLine(p, QRectF(rect()), font_, DS::Palette::color(color_), shown, alignment_);
}

WrapText::WrapText(QString text, QFont font, DS::Palette::Token color, int maxLines, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), font_(std::move(font)), color_(color), maxLines_(maxLines) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    DS::followAppearance(this);
}

void WrapText::setColor(DS::Palette::Token color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void WrapText::setText(QString text) {
    if (text == text_) return;
    text_ = std::move(text);
    // Both caches depend on the text, so they are cleared here; a colour change leaves them alone.
    cachedWidth_ = -1;
    cachedHint_ = QSize();
    updateGeometry();
    update();
}

QStringList WrapText::layoutLines(const QString& text, const QFont& font, double width, int maxLines) {
    QStringList lines;
    // Empty text has zero lines, so its height-for-width and hinted height are 0.
    if (text.isEmpty()) return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    // Words wider than the line are broken inside the word instead of overflowing.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The line width is kept at least 1, even when a layout offers a zero width.
        line.setLineWidth(std::max(1.0, width));
        // With maxLines 2, the first line is laid out normally and the second iteration takes all
        // the remaining text.
        if (maxLines > 0 && lines.size() == maxLines - 1) {
            // The last allowed line takes the rest, elided.
            const QString rest = text.mid(line.textStart()).simplified();
            lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // Trimming drops the whitespace left at each break.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

int WrapText::heightForWidth(int width) const {
    if (width != cachedWidth_) {
        const auto n = layoutLines(text_, font_, width, maxLines_).size();
        // For example, 3 lines at a 16 px line height give 48 px.
        cachedHeight_ = static_cast<int>(std::ceil(n * DS::lineHeight(font_)));
        cachedWidth_ = width;
    }
    return cachedHeight_;
}

QSize WrapText::sizeHint() const {
    if (!cachedHint_.isValid()) {
        // The natural width is capped at 240 px, so long text hints a wrapped block rather than
        // one long line.
        const int w = static_cast<int>(std::ceil(std::min(DS::textWidth(font_, text_), 240.0)));
        const auto n = layoutLines(text_, font_, w, maxLines_).size();
        cachedHint_ = QSize(w, static_cast<int>(std::ceil(n * DS::lineHeight(font_))));
    }
    return cachedHint_;
}

QSize WrapText::minimumSizeHint() const { return {40, static_cast<int>(std::ceil(DS::lineHeight(font_)))}; }

void WrapText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double lh = DS::lineHeight(font_);
    // Painting lays the text out again at the current width, and each line gets its own box, one
    // line height tall.
    const QStringList lines = layoutLines(text_, font_, width(), maxLines_);
    for (int i = 0; i < lines.size(); ++i)
        DS::drawLine(p, QRectF(0, i * lh, width(), lh), font_, DS::Palette::color(color_), lines[i]);
}

}  // namespace tolvane
