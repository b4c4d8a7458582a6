#pragma once
// Our own symbol artwork (small SVGs in the resources, keyed by symbol name), painted in one colour.
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace tolvane::DS::Symbol {

/// True when artwork exists for the name (one SVG per name in the design system's resources).
bool exists(const QString& name);

/// Side of the square a symbol takes when set in `font` (an icon font of the design system).
double side(const QFont& font);

/// Paints the symbol centred in `box` as a square of `side`, tinted with `color`. Unknown names paint
/// nothing.
void paint(QPainter& painter, const QRectF& box, double side, const QString& name, const QColor& color);

}  // namespace tolvane::DS::Symbol
