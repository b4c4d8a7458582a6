/*
 * Replaces the look and geometry of scroll bars and of the check box indicator, and passes every
 * other metric, hint, rectangle and drawing to the base style. subControlRect works out the
 * handle's length and position from the bar's range, page step and slider position.
 * drawComplexControl asks that same method for the handle rectangle, so the painted handle and the
 * area that takes mouse presses stay the same. Scroll bars get no arrow buttons, since every other
 * sub-control gets an empty rectangle, and no groove is painted.
 */
#include "TolvaneApp/design/ControlStyle.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionSlider>

#include <algorithm>

#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Palette.hpp"

namespace tolvane {

// QProxyStyle built without a base style uses the application's style; the parent is set
// afterwards so that its owner deletes it.
ControlStyle::ControlStyle(QObject* parent) : QProxyStyle() { setParent(parent); }

int ControlStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    // The thickness a scroll bar asks for; the shortest handle below is enforced again in
    // subControlRect.
    if (metric == PM_ScrollBarExtent) return barThickness;
    if (metric == PM_ScrollBarSliderMin) return minimumHandle;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int ControlStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                            QStyleHintReturn* returnData) const {
    // A click on the track moves the handle there, as on the desktop's own thin bars.
    if (hint == SH_ScrollBar_LeftClickAbsolutePosition) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QRect ControlStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                   const QWidget* widget) const {
    // The cast yields null for an option that is not a slider option; that case and any other
    // control go to the base style.
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) return QProxyStyle::subControlRect(control, option, sub, widget);
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const QRect all = bar->rect;
    const int length = horizontal ? all.width() : all.height();
    const int range = bar->maximum - bar->minimum;
    // The handle takes the visible fraction of the track, pageStep / (range + pageStep): a length
    // of 200 with range 300 and page step 100 gives 200 × 100 / 400 = 50. The product is taken in
    // 64 bits so that it cannot overflow. With nothing to scroll (range 0) the handle fills the
    // track.
    int handle = range > 0 ? static_cast<int>(static_cast<qint64>(length) * bar->pageStep / (range + bar->pageStep)) : length;
    // The lower bound is capped at the track length: a 20 px track gets clamp(h, 20, 20) = 20,
    // never a handle longer than the bar.
    handle = std::clamp(handle, std::min(minimumHandle, length), length);
    // Maps the slider position into 0 … length − handle, reversed when upsideDown; for length 200,
    // handle 50 and position 150 of 0…300 the handle starts at 75.
    const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - handle, bar->upsideDown);
    auto span = [&](int from, int size) {
        return horizontal ? QRect(all.left() + from, all.top(), size, all.height())
                          : QRect(all.left(), all.top() + from, all.width(), size);
    };
    switch (sub) {
        // The groove is the whole bar, but drawComplexControl never paints it.
        case SC_ScrollBarGroove: return all;
        case SC_ScrollBarSlider: return span(start, handle);
        // The page areas before and after the handle, which together with the handle cover the
        // whole track.
        case SC_ScrollBarSubPage: return span(0, start);
        case SC_ScrollBarAddPage: return span(start + handle, length - start - handle);
        default: return {};  // no arrow buttons
    }
}

void ControlStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                      const QWidget* widget) const {
    if (control != CC_ScrollBar) return QProxyStyle::drawComplexControl(control, option, painter, widget);
    // A 2.5 px inset on every side: a 10 px thick bar leaves a 5 px wide handle.
    const QRectF handle = QRectF(subControlRect(control, option, SC_ScrollBarSlider, widget)).adjusted(2.5, 2.5, -2.5, -2.5);
    // The handle counts as active while the mouse is over it or it is pressed.
    const bool active = option->state & (QStyle::State_MouseOver | QStyle::State_Sunken);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // At rest the handle is a paler tertiary ink: the fill tokens all but vanish on the dark canvas.
    QColor color = DS::Palette::inkTertiary();
    if (!active) color.setAlphaF(color.alphaF() * 0.6f);
    // A radius of half the shorter side rounds the ends into a capsule.
    DS::fillRounded(*painter, handle, std::min(handle.width(), handle.height()) / 2, color);
    painter->restore();
}

void ControlStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
    // Only the check box indicator is drawn here; every other primitive goes to the base style.
    if (element != PE_IndicatorCheckBox) return QProxyStyle::drawPrimitive(element, option, painter, widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The indicator is a square centred in the option rectangle: a 20×16 rectangle gives a 16 px
    // box offset 2 px to the right.
    const double side = std::min(option->rect.width(), option->rect.height());
    const QRectF box(option->rect.x() + (option->rect.width() - side) / 2, option->rect.y() + (option->rect.height() - side) / 2,
                     side, side);
    const bool on = option->state & State_On;
    // A disabled indicator is drawn at 40 % opacity; restore() takes the opacity back off.
    if (!(option->state & State_Enabled)) painter->setOpacity(0.4);
    if (on) {
        DS::fillRounded(*painter, box, 4, DS::Palette::action());
        QPen pen(DS::Palette::onAction(), 1.6);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter->setPen(pen);
        QPainterPath check;
        // The check mark's points are fractions of the side; for a 16 px box they fall at (4,
        // 8.3), (6.9, 11.2) and (12.2, 5.1) from its corner.
        check.moveTo(box.left() + side * 0.25, box.top() + side * 0.52);
        check.lineTo(box.left() + side * 0.43, box.top() + side * 0.70);
        check.lineTo(box.left() + side * 0.76, box.top() + side * 0.32);
        painter->drawPath(check);
    } else {
        // Unchecked: a surface-coloured box outlined in tertiary ink, drawn inside its edge.
        DS::fillRounded(*painter, box, 4, DS::Palette::surface());
        DS::strokeInside(*painter, box, 4, DS::Palette::inkTertiary());
    }
    painter->restore();
}

}  // namespace tolvane
