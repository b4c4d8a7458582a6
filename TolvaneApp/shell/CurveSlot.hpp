#pragma once
// The panel's live-curve card.
#include <QWidget>

#include "TolvaneApp/model/AppModel.hpp"

namespace tolvane {

/// The raised card (padding 14) that holds the live usage curve of `height` for the panel. Until the
/// curve card lands, this is an empty card of the same size.
QWidget* makeCurveCard(AppModel& model, int height, QWidget* parent);

}  // namespace tolvane
