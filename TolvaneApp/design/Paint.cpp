/*
 * Provides shared painting primitives: antialiased rounded fills, borders stroked fully inside a
 * rounded outline, a pixel-centre hit test for capsules, and one-line text placement on a baseline
 * computed by baselineInBox. Each painting helper saves and restores the painter, so callers'
 * pens, brushes and fonts are left untouched.
 */
#include "TolvaneApp/design/Paint.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "TolvaneApp/design/Appearance.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane::DS {

// With no pen, the filled shape covers exactly `rect`, with no half-pixel outline outside it.
void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color, double width) {
    const double half = width / 2;
    // A pen is centred on its path, so insetting by half the width keeps the whole stroke inside
    // `rect`. For example, a 1-wide border on a 20×10 rect strokes a 19×9 rect offset by 0.5.
    const QRectF inner = rect.adjusted(half, half, -half, -half);
    // A rect no wider or taller than the pen draws nothing.
    if (inner.width() <= 0 || inner.height() <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    // The inner corner radius shrinks by the same inset, so the stroke's outer edge follows the
    // original curve.
    const double r = std::max(0.0, radius - half);
    painter.drawRoundedRect(inner, r, r);
    painter.restore();
}

bool capsuleContains(const QRect& rect, const QPoint& pos) {
    QPainterPath capsule;
    const QRectF r(rect);
    capsule.addRoundedRect(r, capsuleRadius(r), capsuleRadius(r));
    return capsule.contains(QPointF(pos) + QPointF(0.5, 0.5));  // the centre of the pixel
}

double textWidth(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text); }

void drawLine(QPainter& painter, const QRectF& box, const QFont& font, const QColor& color, const QString& text,
              Qt::Alignment horizontal) {
    const double w = textWidth(font, text);
    double x = box.left();
    // Right and centre are tested against the advance width; any other flag leaves the text at the
    // box's left.
    if (horizontal & Qt::AlignRight) x = box.right() - w;
    else if (horizontal & Qt::AlignHCenter) x = box.center().x() - w / 2;
    drawLineAt(painter, x, baselineInBox(box, font), font, color, text);
}

void drawLineAt(QPainter& painter, double x, double baselineY, const QFont& font, const QColor& color,
                const QString& text) {
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QPointF(x, baselineY), text);  // a plain string: never interpreted as markup
    painter.restore();
}

void followAppearance(QWidget* widget) {
    // The widget serves as the connection's context, so Qt drops the connection when the widget is
    // destroyed.
    QObject::connect(&Appearance::instance(), &Appearance::changed, widget, [widget] { widget->update(); });
}

}  // namespace tolvane::DS
