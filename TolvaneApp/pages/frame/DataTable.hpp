#pragma once
// The table view of the usage and sessions tables over a TableModel: no frame, grid or alternating
// rows, a transparent background, fixed row heights, a painted header whose clicks sort the model (a
// sortable column ascending first, the sorted one flipped, the others ignored), column widths laid out
// from the columns' fixed, minimum and ideal widths, and Ctrl+C copying the current cell's text when a
// row is selected. Only the visible rows are painted.
#include <QTableView>

namespace tolvane {

class TableModel;

class DataTable : public QTableView {
    Q_OBJECT
public:
    /// `selectable`: a click selects one row; otherwise rows are never selected.
    DataTable(TableModel* model, int rowHeight, bool selectable, QWidget* parent = nullptr);

    TableModel* tableModel() const { return model_; }
    /// Lays the columns out over the viewport's width again.
    void layoutColumns();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onHeaderClicked(int section);
    void showSortIndicator();

    TableModel* model_;
};

}  // namespace tolvane
