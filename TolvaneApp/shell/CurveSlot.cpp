/*
 * Wraps a CurveCard in a raised CardFrame with 14-pixel padding, so a ShadowedColumn parent paints
 * its shadow.
 */
#include "TolvaneApp/shell/CurveSlot.hpp"

#include <QVBoxLayout>

#include "TolvaneApp/curve/CurveCard.hpp"
#include "TolvaneApp/shell/CardFrame.hpp"

namespace tolvane {

QWidget* makeCurveCard(AppModel& model, int height, QWidget* parent) {
    auto* card = new CardFrame(true, parent);
    card->setObjectName(QStringLiteral("curveCard"));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(14, 14, 14, 14);
    v->addWidget(new CurveCard(model, height, card));
    return card;
}

}  // namespace tolvane
