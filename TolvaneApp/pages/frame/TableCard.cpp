/*
 * A card that paints its own shadow, surface and border, and places its one child by hand in
 * resizeEvent instead of through a layout. The child sits inside the surface by the insets, and
 * the surface sits inside the widget by the shadow margins. tablePageContent stacks the given
 * widgets over such a card, which gets stretch 1 and an expanding policy, so it takes the height
 * left in the page column.
 */
#include "TolvaneApp/pages/frame/TableCard.hpp"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "TolvaneApp/design/Elevation.hpp"
#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/pages/frame/CardColumn.hpp"
#include "TolvaneApp/pages/frame/Page.hpp"

namespace tolvane {

namespace {
// Radius shared by the shadow, the fill and the border, so the three line up.
constexpr double cornerRadius = 16;
/// The table's distance from the surface's edge: clear of the rounded corners at the top and bottom.
constexpr double insetX = 8;
// The vertical inset keeps the table's first and last rows clear of the 16 px corners.
constexpr double insetY = 6;
}  // namespace

TableCard::TableCard(QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {
    setObjectName(QStringLiteral("table-card"));
    content_->setParent(this);
    // Expands both ways, which Page reads to give the content all the height below the header.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    DS::followAppearance(this);
}

// Leaves room around the surface for the card elevation's shadow.
QRectF TableCard::surfaceRect() const { return QRectF(rect()).marginsRemoved(DS::shadowMargins(DS::Elevation::card)); }

void TableCard::resizeEvent(QResizeEvent*) {
    const QRectF inner = surfaceRect().adjusted(insetX, insetY, -insetX, -insetY);
    // The left and top edges are rounded, while the width and height are truncated.
    content_->setGeometry(QRect(static_cast<int>(std::lround(inner.left())), static_cast<int>(std::lround(inner.top())),
                                static_cast<int>(inner.width()), static_cast<int>(inner.height())));
}

void TableCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF surface = surfaceRect();
    // The shadow is painted first, then the fill, then the border inside its edge, so each lies
    // over the one before.
    DS::paintShadow(p, surface, cornerRadius, DS::Elevation::card);
    DS::fillRounded(p, surface, cornerRadius, DS::Palette::surface());
    DS::strokeInside(p, surface, cornerRadius, DS::Palette::hairline());
}

QWidget* tablePageContent(std::initializer_list<QWidget*> above, QWidget* table) {
    auto* content = new QWidget;
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(Page::spacing);
    for (QWidget* w : above) v->addWidget(w);
    // The card gets stretch 1 in the column, so the rows above keep their own heights.
    addRaised(v, new TableCard(table), 1);
    return content;
}

}  // namespace tolvane
