/*
 * Shows one symbol at a fixed size taken from an icon font. On each paint it looks up the current
 * colour of its palette token, so a repaint picks up a new appearance.
 */
#include "TolvaneApp/design/SymbolView.hpp"

#include <QPainter>

#include <cmath>

#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Symbol.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane {

SymbolView::SymbolView(QString name, QFont iconFont, DS::Palette::Token color, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), font_(std::move(iconFont)), color_(color) {
    // Pinned to the hint, because the symbol's size depends only on the font, which never changes
    // here.
    setFixedSize(sizeHint());
    DS::followAppearance(this);
}

QSize SymbolView::sizeHint() const {
    const int side = static_cast<int>(std::ceil(DS::Symbol::side(font_)));
    // The width is the symbol side rounded up. The height is at least the font's line height, so
    // the view lines up with text set in the same font.
    return {side, std::max(side, static_cast<int>(std::ceil(DS::lineHeight(font_))))};
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    DS::Symbol::paint(p, QRectF(rect()), DS::Symbol::side(font_), name_, DS::Palette::color(color_));
}

}  // namespace tolvane
