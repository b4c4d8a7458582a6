#pragma once
// The share dialog shown over the main window while the model's `sharing` is on.
#include <QDialog>

#include "TolvaneApp/model/AppModel.hpp"

namespace tolvane {

/// The dialog, not yet shown. Until the share cards land it holds the dialog's title and a close button.
QDialog* makeShareSheet(AppModel& model, QWidget* parent);

}  // namespace tolvane
