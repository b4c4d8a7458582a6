/*
 * Places the tray panel from three inputs: the icon's rectangle, the screen's available area and
 * the cursor. trayEdge picks the area edge nearest the icon's centre. topLeft puts the panel on
 * the far side of the icon, separated by gap, and then clamps the result into the area.
 */
#include "TolvaneApp/shell/PanelPlacement.hpp"

#include <algorithm>

namespace tolvane::PanelPlacement {

Edge trayEdge(const QRect& icon, const QRect& area) {
    const QPoint c = icon.center();
    // The distances are listed in Edge's order (top, bottom, left, right), so the index of the
    // smallest one is the Edge; min_element returns the first minimum, which gives the tie order.
    const int distances[] = {c.y() - area.top(), area.bottom() - c.y(), c.x() - area.left(), area.right() - c.x()};
    const int nearest = static_cast<int>(std::min_element(std::begin(distances), std::end(distances)) - std::begin(distances));
    return static_cast<Edge>(nearest);
}

QPoint topLeft(const QRect& icon, const QSize& size, const QRect& area, const QPoint& cursor) {
    QPoint p = cursor;
    if (icon.isValid()) {
        const int centredX = icon.center().x() - size.width() / 2;
        const int centredY = icon.center().y() - size.height() / 2;
        switch (trayEdge(icon, area)) {
            case Edge::top: p = {centredX, icon.bottom() + 1 + gap}; break;
            case Edge::bottom: p = {centredX, icon.top() - gap - size.height()}; break;
            case Edge::left: p = {icon.right() + 1 + gap, centredY}; break;
            case Edge::right: p = {icon.left() - gap - size.width(), centredY}; break;
        }
    }
    // Inside the area; where the panel is larger, its top-left corner stays in.
    p.setX(std::max(area.left(), std::min(p.x(), area.right() + 1 - size.width())));
    p.setY(std::max(area.top(), std::min(p.y(), area.bottom() + 1 - size.height())));
    return p;
}

}  // namespace tolvane::PanelPlacement
