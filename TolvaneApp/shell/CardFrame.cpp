/*
 * CardFrame paints a card's fill and hairline inside its own rect, while ShadowedColumn paints the
 * shadows of its raised card children. Qt paints a parent before its children, so the shadows lie
 * beneath the cards.
 */
#include "TolvaneApp/shell/CardFrame.hpp"

#include <QPainter>

#include "TolvaneApp/design/Elevation.hpp"
#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Palette.hpp"

namespace tolvane {

namespace {
constexpr double kRadius = 16;
}

CardFrame::CardFrame(bool raised, QWidget* parent) : QWidget(parent), raised_(raised) { DS::followAppearance(this); }

void CardFrame::setRaised(bool raised) {
    if (raised == raised_) return;
    raised_ = raised;
    // The shadow is drawn by the parent, so the parent must repaint when the raised state changes.
    if (parentWidget()) parentWidget()->update();
    update();
}

void CardFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    if (raised_) DS::fillRounded(p, r, kRadius, DS::Palette::surface());
    // The hairline is drawn for a flat card as well.
    DS::strokeInside(p, r, kRadius, DS::Palette::hairline());
}

ShadowedColumn::ShadowedColumn(QWidget* parent) : QWidget(parent) { DS::followAppearance(this); }

void ShadowedColumn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Only direct children are checked; a card nested deeper gets no shadow.
    for (QObject* child : children()) {
        auto* card = qobject_cast<CardFrame*>(child);
        if (card && card->isVisible() && card->raised())
            DS::paintShadow(p, QRectF(card->geometry()), kRadius, DS::Elevation::card);
    }
}

}  // namespace tolvane
