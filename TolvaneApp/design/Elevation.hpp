#pragma once
// The two shadow levels and the painter helper that draws them under a rounded shape.
#include <QMarginsF>
#include <QPointF>
#include <QRectF>

#include <array>

class QImage;
class QPainter;
class QPainterPath;

namespace tolvane::DS {

enum class Elevation { card, raised };

/// One black shadow: opacity, blur radius and downward offset, in logical pixels.
struct ShadowLayer {
    double opacity = 0;
    double radius = 0;
    double y = 0;
    friend bool operator==(const ShadowLayer&, const ShadowLayer&) = default;
};

/// The two layers of a level, first to last; in dark appearance the opacities are multiplied by 0.6.
std::array<ShadowLayer, 2> shadowLayers(Elevation level, bool isDark);

/// Room a shape needs around it so its shadow is not cut off (left, top, right, bottom).
QMarginsF shadowMargins(Elevation level);

/// Draws the level's shadow under the rounded rectangle `shape` (corner radius `cornerRadius`) under the
/// current appearance. Blurred masks are cached per size, radius, level and pixel ratio.
void paintShadow(QPainter& painter, const QRectF& shape, double cornerRadius, Elevation level);

/// A black picture of `shape` (logical pixels) blurred to a Gaussian of sigma = radius / 2 and drawn at
/// `opacity`, at `dpr` device pixels per logical pixel, with `pad` device pixels of room on every side.
QImage blurredShape(const QPainterPath& shape, double radius, double opacity, double dpr, int& pad);

/// A black picture of the rounded rectangle of `size` (logical pixels, corner radius `corner`) blurred like
/// `blurredShape`, with `pad` device pixels of room on every side.
QImage blurredMask(QSizeF size, double corner, double radius, double opacity, double dpr, int& pad);

}  // namespace tolvane::DS
