#pragma once
// The share dialog shown over the main window while the model's `sharing` is on.
#include <QDialog>

#include "TolvaneApp/model/AppModel.hpp"

namespace tolvane {

/// The share dialog, not yet shown.
QDialog* makeShareSheet(AppModel& model, QWidget* parent);

}  // namespace tolvane
