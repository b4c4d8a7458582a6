/*
 * Paints a fixed-size progress bar as a 4 px capsule track in the fill colour, overlaid by a
 * capsule of the tint token sized by the stored fraction.
 */
#include "TolvaneApp/design/ProgressLine.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "TolvaneApp/design/Paint.hpp"

namespace tolvane::DS {

namespace {
constexpr double kThickness = 4;
}

ProgressLine::ProgressLine(int width, Palette::Token tint, QWidget* parent) : QWidget(parent), width_(width), tint_(tint) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followAppearance(this);
}

void ProgressLine::setFraction(double fraction) {
    // NaN and infinities become 0; other values are clamped into 0…1.
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    // Repaints only when the stored fraction actually changes.
    if (f == fraction_) return;
    fraction_ = f;
    update();
}

QSize ProgressLine::sizeHint() const { return {width_, 12}; }

void ProgressLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The track is centred vertically in whatever height the widget is given.
    const QRectF track(0, (height() - kThickness) / 2, width(), kThickness);
    fillRounded(p, track, kThickness / 2, Palette::fill());
    if (fraction_ > 0) {
        QRectF done = track;
        // The done part is never narrower than one thickness, so it shows as a round dot. For
        // example, 1% of 100 px gives 1, which is drawn as 4.
        done.setWidth(std::max(kThickness, track.width() * fraction_));
        fillRounded(p, done, kThickness / 2, Palette::color(tint_));
    }
}

}  // namespace tolvane::DS
