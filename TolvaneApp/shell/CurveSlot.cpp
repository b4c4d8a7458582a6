#include "TolvaneApp/shell/CurveSlot.hpp"

#include <QVBoxLayout>

#include "TolvaneApp/shell/CardFrame.hpp"

namespace tolvane {

QWidget* makeCurveCard(AppModel& model, int height, QWidget* parent) {
    (void)model;
    auto* card = new CardFrame(true, parent);
    card->setObjectName(QStringLiteral("curveCard"));
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(14, 14, 14, 14);
    auto* chart = new QWidget(card);  // stands where CurveCard(model, height) goes
    chart->setFixedHeight(height);
    v->addWidget(chart);
    return card;
}

}  // namespace tolvane
