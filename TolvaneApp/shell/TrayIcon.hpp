#pragma once
// The tray icon's artwork. It sits on the desktop's panel, not in the app's windows, so its ink follows
// the desktop's own scheme (light on a dark desktop, dark on a light one) whatever appearance the app
// forces, and a thin halo of the other lightness keeps it visible on a panel that differs from the
// desktop's scheme (a dark top bar on a light desktop).
#include <QColor>
#include <QIcon>
#include <QString>

#include "TolvaneApp/design/Appearance.hpp"

namespace tolvane::TrayIcon {

struct Ink {
    QColor glyph;
    QColor halo;
};

/// The glyph and halo colours on a desktop of the scheme.
Ink ink(DS::Scheme desktop);
/// The symbol painted in that ink at the sizes tray hosts ask for (16 to 64 pixels).
QIcon icon(const QString& symbol, DS::Scheme desktop);

}  // namespace tolvane::TrayIcon
