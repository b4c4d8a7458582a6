#pragma once
// The base of the usage and sessions tables' item models: the columns (header, width, sortable, numeric),
// the current sort and the rows shown (indices into the subclass's source rows). A change of sort
// rebuilds the rows in one model reset. The cells carry their text in the display role and their look in
// the roles below, which the cell delegate paints.
#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <vector>

#include "TolvaneApp/pages/frame/TableRules.hpp"

namespace tolvane {

/// What a table model tells the cell delegate beyond the text.
enum TableRole {
    /// The second line of a two-line cell (QString); absent for one-line cells.
    subtitleRole = Qt::UserRole + 1,
    /// The tool whose dot stands before the text (int of Agent); absent for no dot.
    agentRole,
    /// The colour token of the text (int of DS::Palette::Token); absent for ink.
    inkRole,
    /// True for text in the medium weight.
    emphasisRole,
};

struct TableColumn {
    QString header;
    TableRules::WidthSpec width;
    bool sortable = true;
    /// Right-aligned digits of equal width.
    bool numeric = false;
};

class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TableModel(std::vector<TableColumn> columns, TableRules::SortKey sort, QObject* parent = nullptr);

    const std::vector<TableColumn>& columns() const { return columns_; }
    TableRules::SortKey sort() const { return sort_; }
    /// Sorts by `sort` and rebuilds the rows; an equal sort changes nothing.
    void setSort(TableRules::SortKey sort);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    /// Recomputes the rows; called between the begin and the end of a model reset.
    virtual void rebuild() = 0;
    /// Rebuilds the rows in one model reset.
    void reset();
    /// The alignment a cell of `column` takes.
    Qt::Alignment alignment(int column) const;
    /// The element of `rows` shown at display `row`, or null.
    template <class Row>
    const Row* shownRow(const std::vector<Row>& rows, int row) const {
        if (row < 0 || static_cast<size_t>(row) >= shown_.size()) return nullptr;
        const uint32_t i = shown_[static_cast<size_t>(row)];
        return i < rows.size() ? &rows[i] : nullptr;
    }

    /// The rows shown, in display order, as indices into the source rows; `rebuild` sets them.
    std::vector<uint32_t> shown_;

private:
    std::vector<TableColumn> columns_;
    TableRules::SortKey sort_;
};

}  // namespace tolvane
