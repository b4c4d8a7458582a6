#pragma once
// The models page and the projects page: the page header, the filter bar and the usage of the selected
// range and tools grouped by model or by project in one sortable table. Rows are not selectable; a
// header click sorts them. The page changes nothing in the model.
#include <QWidget>

#include "TolvaneApp/pages/tables/BreakdownRules.hpp"

namespace tolvane {

class AppModel;
class BreakdownTable;
class DataTable;
class FilterBar;

class BreakdownView : public QWidget {
    Q_OBJECT
public:
    using Kind = BreakdownKind;
    BreakdownView(AppModel& model, Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    DataTable* table() const { return table_; }
    BreakdownTable* tableModel() const { return rows_; }
    FilterBar* filterBar() const { return filter_; }

private:
    Kind kind_;
    BreakdownTable* rows_ = nullptr;
    DataTable* table_ = nullptr;
    FilterBar* filter_ = nullptr;
};

}  // namespace tolvane
