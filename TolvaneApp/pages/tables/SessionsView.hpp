#pragma once
// The sessions page: the page header, the filter bar, a search field with the sub-agent switch and the
// number of sessions shown, and the sessions in one sortable table where one row may be selected. The
// selection follows the session (by id) through every change of the rows.
#include <QWidget>

#include <cstdint>
#include <optional>

class QCheckBox;
class QLineEdit;

namespace tolvane {

class AppModel;
class DataTable;
class FilterBar;
class SessionTable;
class TextLine;

class SessionsView : public QWidget {
    Q_OBJECT
public:
    explicit SessionsView(AppModel& model, QWidget* parent = nullptr);

    DataTable* table() const { return table_; }
    SessionTable* tableModel() const { return rows_; }
    QLineEdit* searchEdit() const { return search_; }
    QCheckBox* subagentSwitch() const { return subagents_; }
    TextLine* countLabel() const { return count_; }
    FilterBar* filterBar() const { return filter_; }
    /// The id of the selected session, kept while a search or the switch hides it.
    std::optional<int64_t> selectedId() const { return selectedId_; }

private:
    void rowsReset();
    void selectionChanged();

    SessionTable* rows_ = nullptr;
    DataTable* table_ = nullptr;
    FilterBar* filter_ = nullptr;
    QLineEdit* search_ = nullptr;
    QCheckBox* subagents_ = nullptr;
    TextLine* count_ = nullptr;
    std::optional<int64_t> selectedId_;
    bool restoring_ = false;
    int currentColumn_ = 0;
};

}  // namespace tolvane
