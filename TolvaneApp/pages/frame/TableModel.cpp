/*
 * A base model that answers the counts, headers, alignment and flags from the column list and from
 * shown_. Subclasses fill shown_ in rebuild, and reset wraps that call in beginResetModel and
 * endResetModel so attached views drop their state and query the model again.
 */
#include "TolvaneApp/pages/frame/TableModel.hpp"

namespace tolvane {

TableModel::TableModel(std::vector<TableColumn> columns, TableRules::SortKey sort, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)), sort_(sort) {}

void TableModel::setSort(TableRules::SortKey sort) {
    // An equal sort returns early, so no model reset reaches the views.
    if (sort == sort_) return;
    sort_ = sort;
    reset();
}

void TableModel::reset() {
    beginResetModel();
    rebuild();
    endResetModel();
}

int TableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent index has no children.
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int TableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

Qt::Alignment TableModel::alignment(int column) const {
    // A column index out of range gets left alignment instead of reading past the column list.
    const bool numeric = column >= 0 && column < columnCount() && columns_[static_cast<size_t>(column)].numeric;
    return (numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    if (role == Qt::DisplayRole) return columns_[static_cast<size_t>(section)].header;
    // Headers take the same alignment as their column's cells, so numeric headers sit right above
    // their digits.
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(alignment(section));
    return {};
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const {
    // Every valid cell is both enabled and selectable; whether a click selects a row is left to
    // the view.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace tolvane
