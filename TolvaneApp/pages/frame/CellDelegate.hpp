#pragma once
// Paints the cells of the usage and sessions tables from their model roles (TableModel.hpp): one line
// of body text (numbers right-aligned with equal-width digits), a medium name over a caption subtitle
// elided at its head, or a tool's dot before the text; the selected row on a fill.
#include <QFont>
#include <QStyledItemDelegate>

namespace tolvane {

class CellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CellDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    /// Room left and right of a cell's text.
    static constexpr double padding = 4;
    /// Side of the tool's dot and the gap after it.
    static constexpr double dotSize = 8;
    static constexpr double dotGap = 8;

private:
    QFont body_;
    QFont medium_;
    QFont caption_;
};

}  // namespace tolvane
