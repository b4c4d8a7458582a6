/*
 * Sets up a read-only table over TableModel with its own header and CellDelegate: no grid or
 * frame, per-pixel scrolling, fixed row heights, and single or no row selection. The model holds
 * the sort. A header click asks TableRules::nextSort for the next key, the model applies it, and
 * the header's indicator is set again from the model. Column widths are recomputed from the
 * model's width specs on every resize. Copy puts the current cell's text on the clipboard, but
 * only while that cell's row is selected.
 */
#include "TolvaneApp/pages/frame/DataTable.hpp"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/design/Typography.hpp"
#include "TolvaneApp/pages/frame/CellDelegate.hpp"
#include "TolvaneApp/design/ControlStyle.hpp"
#include "TolvaneApp/pages/frame/TableModel.hpp"

namespace tolvane {

namespace {

constexpr int headerHeight = 30;
constexpr double chevronWidth = 7;
constexpr double chevronGap = 4;

/// The header row: caption text in the secondary ink, a chevron beside the sorted column's title (up for
/// ascending) and a hairline below.
class TableHeader : public QHeaderView {
public:
    explicit TableHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent), font_(DS::Typo::captionMedium()) {
        setSectionsClickable(true);
        setHighlightSections(false);
        setSortIndicatorShown(true);
        setSectionResizeMode(QHeaderView::Fixed);
        // The header height is fixed at 30 and sections cannot be dragged; widths come only from
        // layoutColumns.
        setFixedHeight(headerHeight);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The base class paints each section through paintSection; the hairline is then drawn over
        // the bottom pixel row.
        QHeaderView::paintEvent(event);
        QPainter p(viewport());
        p.fillRect(QRectF(0, height() - 1, viewport()->width(), 1), DS::Palette::hairline());
    }

    void paintSection(QPainter* p, const QRect& rect, int section) const override {
        if (!rect.isValid() || !model()) return;
        p->save();
        const QString text = model()->headerData(section, Qt::Horizontal).toString();
        const auto align = Qt::Alignment(model()->headerData(section, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
        const bool right = align & Qt::AlignRight;
        // The box is cut 1 short at the bottom so the title centres above the hairline.
        QRectF box = QRectF(rect).adjusted(CellDelegate::padding, 0, -CellDelegate::padding, -1);
        const bool sorted = sortIndicatorSection() == section;
        // The title width is capped at the box width, so the chevron stays inside the section when
        // the title is elided.
        const double textW = std::min(box.width(), DS::textWidth(font_, text));
        if (sorted) {
            // Right-aligned titles keep their edge; the chevron stands on their left. Others: on the right.
            const double x = right ? box.right() - textW - chevronGap - chevronWidth : box.left() + textW + chevronGap;
            paintChevron(*p, QPointF(x, box.center().y()), sortIndicatorOrder() == Qt::AscendingOrder);
        }
        DS::drawLine(*p, box, font_, DS::Palette::inkSecondary(), text, right ? Qt::AlignRight : Qt::AlignLeft);
        p->restore();
    }

private:
    static void paintChevron(QPainter& p, QPointF left, bool up) {
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(DS::Palette::inkSecondary(), 1.3);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        // h is 3 here, so the chevron is 7 wide and 3 high around y; "up" starts and ends low and
        // peaks in the middle.
        const double h = chevronWidth / 2 - 0.5, y = left.y();
        QPainterPath path;
        path.moveTo(left.x(), up ? y + h / 2 : y - h / 2);
        path.lineTo(left.x() + chevronWidth / 2, up ? y - h / 2 : y + h / 2);
        path.lineTo(left.x() + chevronWidth, up ? y + h / 2 : y - h / 2);
        p.drawPath(path);
    }

    QFont font_;
};

}  // namespace

DataTable::DataTable(TableModel* model, int rowHeight, bool selectable, QWidget* parent)
    : QTableView(parent), model_(model) {
    setHorizontalHeader(new TableHeader(this));
    setModel(model);
    setItemDelegate(new CellDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setShowGrid(false);
    setAlternatingRowColors(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // A table that is not selectable allows no selection at all, which also makes Copy do nothing.
    setSelectionMode(selectable ? QAbstractItemView::SingleSelection : QAbstractItemView::NoSelection);
    setTabKeyNavigation(false);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // One style instance serves both scroll bars. It is parented to the table, so it lives as long
    // as the table.
    auto* bars = new ControlStyle(this);
    verticalScrollBar()->setStyle(bars);
    horizontalScrollBar()->setStyle(bars);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // The selected row is drawn by the cell delegate; the style's own highlight under it is turned off.
    QPalette clear = palette();
    // The highlight colour is made transparent so only the delegate's fill marks the selected row.
    clear.setColor(QPalette::Highlight, Qt::transparent);
    setPalette(clear);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A minimum section size of 1 lets rowHeight go below the style's usual minimum row height.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &DataTable::onHeaderClicked);
    // The header starts out showing the sort the model already holds.
    showSortIndicator();
}

void DataTable::showSortIndicator() {
    const TableRules::SortKey sort = model_->sort();
    horizontalHeader()->setSortIndicator(sort.column, sort.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void DataTable::onHeaderClicked(int section) {
    const auto& columns = model_->columns();
    const bool sortable = section >= 0 && static_cast<size_t>(section) < columns.size() &&
                          columns[static_cast<size_t>(section)].sortable;
    model_->setSort(TableRules::nextSort(model_->sort(), section, sortable));
    // The header flips its indicator on any click before telling us; put back what the rows follow.
    showSortIndicator();
}

void DataTable::layoutColumns() {
    std::vector<TableRules::WidthSpec> specs;
    for (const TableColumn& c : model_->columns()) specs.push_back(c.width);
    // The widths are computed from the viewport's width, so the room taken by a vertical scroll
    // bar is left out.
    const std::vector<int> widths = TableRules::columnWidths(specs, viewport()->width());
    for (size_t i = 0; i < widths.size(); ++i) horizontalHeader()->resizeSection(static_cast<int>(i), widths[i]);
}

void DataTable::resizeEvent(QResizeEvent* event) {
    // The base class runs first so that the viewport already has its new size when the columns are
    // laid out.
    QTableView::resizeEvent(event);
    layoutColumns();
}

void DataTable::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        const QModelIndex current = currentIndex();
        // The text of the current cell is copied only when its row is selected. The Copy key is
        // accepted either way, so the base view never handles it.
        if (current.isValid() && selectionModel()->isRowSelected(current.row(), QModelIndex()))
            QApplication::clipboard()->setText(current.data(Qt::DisplayRole).toString());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

}  // namespace tolvane
