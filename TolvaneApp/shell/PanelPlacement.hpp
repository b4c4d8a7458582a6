#pragma once
// Where the tray panel opens: beside the tray icon, on the side away from the screen edge the tray
// sits on, and always inside the screen's available area. A pure rule of rectangles.
#include <QPoint>
#include <QRect>
#include <QSize>

namespace tolvane::PanelPlacement {

/// The gap between the tray icon and the panel.
inline constexpr int gap = 4;

enum class Edge { top, bottom, left, right };

/// The edge of `area` nearest to the icon's centre: the edge the tray sits on (ties: top, bottom,
/// left, right in that order).
Edge trayEdge(const QRect& icon, const QRect& area);

/// The panel's top-left corner for its final `size`: under a tray at the top, over one at the bottom,
/// beside one at the left or right (centred on the icon along the edge), or at `cursor` when the icon's
/// place is unknown (an invalid `icon`); then moved inside `area` (a panel larger than the area keeps
/// its top-left corner in it).
QPoint topLeft(const QRect& icon, const QSize& size, const QRect& area, const QPoint& cursor);

}  // namespace tolvane::PanelPlacement
