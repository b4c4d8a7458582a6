/*
 * Draws an indeterminate activity indicator: a 270° round-capped arc, 12 px across, rotated by a
 * looping 0–360 animation that runs only while the widget is shown.
 */
#include "TolvaneApp/design/Spinner.hpp"

#include <QPainter>

#include "TolvaneApp/design/Palette.hpp"

namespace tolvane {

using namespace DS;

Spinner::Spinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    animation_.setStartValue(0.0);
    animation_.setEndValue(360.0);
    animation_.setDuration(900);
    // A loop count of −1 repeats forever; each frame's valueChanged triggers a repaint.
    animation_.setLoopCount(-1);
    connect(&animation_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

// Starting on show and stopping on hide means a hidden spinner does no repaint work.
void Spinner::showEvent(QShowEvent*) { animation_.start(); }
void Spinner::hideEvent(QHideEvent*) { animation_.stop(); }

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double angle = animation_.currentValue().toDouble();
    QPen pen(Palette::inkSecondary(), 1.6);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF arc(QRectF(rect()).center() - QPointF(6, 6), QSizeF(12, 12));
    // Qt measures angles in sixteenths of a degree, counter-clockwise, so negating the angle turns
    // the arc clockwise.
    p.drawArc(arc, static_cast<int>(-angle * 16), 270 * 16);
}

}  // namespace tolvane
