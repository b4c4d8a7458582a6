#pragma once
// The two shadow levels and the painter helper that draws them under a rounded shape.
#include <QMarginsF>
#include <QRectF>

#include <array>

class QPainter;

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

}  // namespace tolvane::DS
