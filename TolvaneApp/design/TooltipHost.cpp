/*
 * Keeps a chart's tooltip in the chart's window and reacts to geometry changes through an event
 * filter on the chart and its ancestors. tooltipIn() makes the tooltip on demand, show() maps the
 * box into the window and clamps it there, and eventFilter() chooses between the place and leave
 * callbacks. A QPointer holds the tooltip, so a tooltip deleted elsewhere reads as null.
 */
#include "TolvaneApp/design/TooltipHost.hpp"

#include <QEvent>

#include <algorithm>

namespace tolvane::DS {

TooltipHost::TooltipHost(QWidget* chart, std::function<void()> place, std::function<void()> leave)
    : chart_(chart), place_(std::move(place)), leave_(std::move(leave)) {
    chart_->installEventFilter(this);
}

// data() is null once the tooltip is gone, and deleting null does nothing.
TooltipHost::~TooltipHost() { delete tooltip_.data(); }

TooltipFrame* TooltipHost::tooltipIn(TooltipFrame* (*make)(QWidget* window)) {
    QWidget* window = chart_->window();
    // A tooltip parented to a previous window is deleted, so the next branch makes one in the
    // chart's current window.
    if (tooltip_ && tooltip_->parentWidget() != window) delete tooltip_.data();
    if (!tooltip_) {
        tooltip_ = make(window);
        // Ancestors up to, but not including, the window get the filter when a tooltip is made, so
        // their moves reach eventFilter().
        for (QWidget* w = chart_->parentWidget(); w && w != window; w = w->parentWidget()) w->installEventFilter(this);
    }
    return tooltip_;
}

void TooltipHost::show(QRectF box) {
    QWidget* window = tooltip_->parentWidget();
    shownAt_ = chart_->mapTo(window, QPoint(0, 0));
    if (window != chart_) box.translate(QPointF(shownAt_));
    // For example, a 400 px window, a 120 px box and left 350 give left 280. The max with 0 keeps
    // the range valid when the box is wider than the window.
    box.moveLeft(std::clamp(box.left(), 0.0, std::max(0.0, window->width() - box.width())));
    box.moveTop(std::clamp(box.top(), 0.0, std::max(0.0, window->height() - box.height())));
    tooltip_->placeBox(box);
    tooltip_->show();
    tooltip_->raise();
}

void TooltipHost::hide() {
    if (tooltip_) tooltip_->hide();
}

bool TooltipHost::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        // A move or resize while the tooltip shows, with the chart at a new place in its window,
        // counts as the pointer leaving. Any other move or resize re-places the tooltip.
        if (tooltip_ && tooltip_->isVisible() && chart_->mapTo(tooltip_->parentWidget(), QPoint(0, 0)) != shownAt_) leave_();
        else place_();
        break;
    case QEvent::Show:
        if (watched == chart_) place_();
        break;
    case QEvent::Hide:
        if (watched == chart_) hide();
        break;
    default:
        break;
    }
    // The event always passes on; the filter only observes it.
    return QObject::eventFilter(watched, event);
}

}  // namespace tolvane::DS
