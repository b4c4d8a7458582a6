#pragma once
// Small painting helpers the controls share: capsules and rounded rectangles with borders drawn inside
// their edge, one-line plain text placed on the optical baseline, and following the appearance.
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

namespace tolvane::DS {

/// Fills a rounded rectangle (a capsule when `radius` is half the height).
void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color);
/// Strokes a border of `width` drawn inward from the rounded rectangle's outline.
void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color, double width = 1);
inline double capsuleRadius(const QRectF& rect) { return rect.height() / 2; }
/// Whether a click at `pos` (widget pixels) falls inside the capsule filling `rect`.
bool capsuleContains(const QRect& rect, const QPoint& pos);

/// Advance width of one line of text.
double textWidth(const QFont& font, const QString& text);
/// Draws one line of plain text vertically centred in `box`, aligned left, right or centre.
void drawLine(QPainter& painter, const QRectF& box, const QFont& font, const QColor& color, const QString& text,
              Qt::Alignment horizontal = Qt::AlignLeft);
/// Draws one line of plain text with its baseline at `baselineY`, starting at `x`.
void drawLineAt(QPainter& painter, double x, double baselineY, const QFont& font, const QColor& color,
                const QString& text);

/// Repaints `widget` whenever the appearance changes.
void followAppearance(QWidget* widget);

}  // namespace tolvane::DS
