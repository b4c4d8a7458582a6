#include "TolvaneApp/pages/frame/CardColumn.hpp"

#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

#include "TolvaneApp/design/Elevation.hpp"

namespace tolvane {

namespace {
constexpr int cardGap = 20;

/// A layout cell for a raised widget: the layout sizes the surface, the widget gets the shadow's room
/// around it on top (where the column's edge cuts off the faint shadow outside).
class RaisedItem : public QWidgetItem {
public:
    explicit RaisedItem(QWidget* widget) : QWidgetItem(widget) {}

    QSize sizeHint() const override { return shrink(QWidgetItem::sizeHint()); }
    QSize minimumSize() const override { return shrink(QWidgetItem::minimumSize()); }
    QSize maximumSize() const override { return shrink(QWidgetItem::maximumSize()); }
    int heightForWidth(int width) const override {
        const QMargins m = room();
        return std::max(0, QWidgetItem::heightForWidth(width + m.left() + m.right()) - m.top() - m.bottom());
    }
    void setGeometry(const QRect& rect) override {
        // Placed directly: the base item would keep the widget inside the cell.
        if (!isEmpty()) widget()->setGeometry(rect.marginsAdded(room()));
    }

private:
    static QMargins room() {
        const QMarginsF m = DS::shadowMargins(DS::Elevation::card);
        return {int(std::lround(m.left())), int(std::lround(m.top())), int(std::lround(m.right())), int(std::lround(m.bottom()))};
    }
    static QSize shrink(QSize size) {
        const QMargins m = room();
        return {std::max(0, size.width() - m.left() - m.right()), std::max(0, size.height() - m.top() - m.bottom())};
    }
};
}  // namespace

QVBoxLayout* makeCardColumn(QWidget* content) {
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(cardGap);
    return column;
}

void addCard(QVBoxLayout* column, QWidget* card) {
    card->setMinimumHeight(1);
    addRaised(column, card);
}

void addRaised(QBoxLayout* layout, QWidget* raised, int stretch) {
    // As addWidget does: the widget belongs to the widget the layout is installed on.
    if (QWidget* holder = layout->parentWidget(); holder && raised->parentWidget() != holder) raised->setParent(holder);
    layout->addItem(new RaisedItem(raised));
    layout->setStretch(layout->count() - 1, stretch);
}

}  // namespace tolvane
