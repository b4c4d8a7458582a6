#pragma once
// The panel's live-curve card.
#include <QWidget>

#include "TolvaneApp/model/AppModel.hpp"

namespace tolvane {

/// The raised card (padding 14) that holds the panel's live usage curve, its chart `height` high.
QWidget* makeCurveCard(AppModel& model, int height, QWidget* parent);

}  // namespace tolvane
