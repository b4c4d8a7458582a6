/*
 * Lays out a page's cards in a margin-free column whose gap subtracts the room each card already
 * keeps for its shadow.
 */
#include "TolvaneApp/pages/CardColumn.hpp"

#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "TolvaneApp/design/Elevation.hpp"

namespace tolvane {

QVBoxLayout* makeCardColumn(QWidget* content) {
    const QMarginsF shadow = DS::shadowMargins(DS::Elevation::card);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // Example: shadow margins of 6 top and 10 bottom give 20 − 16 = 4; margins that add up to more
    // than 20 clamp the gap to 0.
    column->setSpacing(std::max(0, 20 - static_cast<int>(std::round(shadow.top() + shadow.bottom()))));
    return column;
}

void addCard(QVBoxLayout* column, QWidget* card) {
    card->setMinimumHeight(1);
    column->addWidget(card);
}

}  // namespace tolvane
