/*
 * Implements baseline lookup and the BaselineRow layout. lastBaseline first asks the widget's own
 * LastBaseline interface, then falls back to a BaselineRow installed as its layout, which lets
 * rows nest. band measures the shared ascent and descent of the items that have baselines, plus
 * the tallest other item. baseline, sizeHint and setGeometry all derive from band, so they agree
 * on where the baseline sits.
 */
#include "TolvaneApp/design/Baseline.hpp"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tolvane::DS {

std::optional<double> lastBaseline(const QWidget* widget) {
    if (!widget) return std::nullopt;
    // dynamic_cast is used because LastBaseline is not a QObject. A widget's own baseline takes
    // precedence over its layout's.
    if (const auto* own = dynamic_cast<const LastBaseline*>(widget)) return own->lastBaseline();
    if (const auto* row = qobject_cast<const BaselineRow*>(widget->layout())) return row->baseline();
    return std::nullopt;
}

BaselineRow::BaselineRow(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
}

BaselineRow::~BaselineRow() {
    while (!items_.isEmpty()) delete items_.takeFirst();
}

void BaselineRow::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* BaselineRow::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* BaselineRow::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

BaselineRow::Band BaselineRow::band() const {
    Band b;
    double others = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const double h = item->sizeHint().height();
        if (const auto base = lastBaseline(item->widget())) {
            // Ascent and descent are maximised separately. Items of height 20 with baseline 15 and
            // height 30 with baseline 20 give ascent 20 and descent 10, a band of 30.
            b.ascent = b.any ? std::max(b.ascent, *base) : *base;
            b.descent = b.any ? std::max(b.descent, h - *base) : h - *base;
            b.any = true;
        } else {
            others = std::max(others, h);
        }
    }
    // Items without a baseline can only raise the height: a 36 px icon beside that band makes the
    // row 36 tall.
    b.height = std::max(b.any ? b.ascent + b.descent : 0.0, others);
    return b;
}

std::optional<double> BaselineRow::baseline() const {
    const Band b = band();
    if (!b.any) return std::nullopt;
    const QMargins m = contentsMargins();
    // Centres the band in the row height, as setGeometry does. With the numbers above and no
    // margin: 0 + round((36 - 30) / 2) + 20 = 23.
    return m.top() + std::round((b.height - b.ascent - b.descent) / 2) + b.ascent;
}

QSize BaselineRow::sizeHint() const {
    double w = 0;
    int shown = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        w += item->sizeHint().width();
        ++shown;
    }
    // Spacing counts only between visible items, and a negative spacing() is taken as zero.
    w += std::max(0, shown - 1) * std::max(0, spacing());
    const QMargins m = contentsMargins();
    return {static_cast<int>(std::ceil(w)) + m.left() + m.right(), static_cast<int>(std::ceil(band().height)) + m.top() + m.bottom()};
}

void BaselineRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const Band b = band();
    // The band sits in the middle of the row; the baseline lies in it `ascent` down.
    const double top = std::round(inner.top() + (inner.height() - (b.ascent + b.descent)) / 2);
    const double base = top + b.ascent;
    int x = inner.left();
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize s = item->sizeHint();
        const auto own = lastBaseline(item->widget());
        // Baseline items are placed so their own baseline lands on the common one; the others are
        // centred in the inner rectangle.
        const double y = own ? base - *own : inner.top() + (inner.height() - s.height()) / 2.0;
        item->setGeometry(QRect(x, static_cast<int>(std::lround(y)), s.width(), s.height()));
        x += s.width() + std::max(0, spacing());
    }
}

}  // namespace tolvane::DS
