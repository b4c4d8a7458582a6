/*
 * Builds the share dialog with a function that asks the model to load the share bundle.
 */
#include "TolvaneApp/shell/ShareSheet.hpp"

#include "TolvaneApp/cards/ShareSheetView.hpp"

namespace tolvane {

QDialog* makeShareSheet(AppModel& model, QWidget* parent) {
    return new ShareSheetView([m = &model] { return m->loadShareBundle(); }, parent);
}

}  // namespace tolvane
