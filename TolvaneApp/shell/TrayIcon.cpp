/*
 * Paints the tray symbol in colours picked from the desktop's scheme. ink resolves the ink token
 * for that scheme as the glyph, and for the opposite scheme, at 55% alpha, as the halo. icon draws
 * six square sizes, each with eight offset halo copies beneath the glyph.
 */
#include "TolvaneApp/shell/TrayIcon.hpp"

#include <QPainter>
#include <QPixmap>

#include <algorithm>

#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/design/Symbol.hpp"

namespace tolvane::TrayIcon {

Ink ink(DS::Scheme desktop) {
    const bool dark = desktop == DS::Scheme::dark;
    const DS::DynamicColor ink = DS::Palette::dynamic(DS::Palette::Token::ink);
    QColor halo = ink.resolve(!dark);
    halo.setAlphaF(0.55f);
    return {ink.resolve(dark), halo};
}

QIcon icon(const QString& symbol, DS::Scheme desktop) {
    const Ink colours = ink(desktop);
    QIcon result;
    for (int side : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // The glyph leaves room for its halo inside the square.
        const double offset = std::max(1.0, side / 22.0);
        const QRectF box = QRectF(0, 0, side, side).adjusted(offset, offset, -offset, -offset);
        const double glyph = box.width();
        for (double dx : {-offset, 0.0, offset})
            for (double dy : {-offset, 0.0, offset})
                if (dx != 0 || dy != 0) DS::Symbol::paint(p, box.translated(dx, dy), glyph, symbol, colours.halo);
        DS::Symbol::paint(p, box, glyph, symbol, colours.glyph);
        p.end();
        result.addPixmap(pixmap);
    }
    return result;
}

}  // namespace tolvane::TrayIcon
