#pragma once
// Clicks on the pages' controls as a pointer makes them: a button at its centre, an option of a tab or
// segmented row on the widget under the option's centre.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "TolvaneApp/design/ChoiceRow.hpp"

namespace tolvane::page_testing {

/// Clicks an enabled button at its centre.
inline void click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

/// Clicks the option `index` of a choice row.
inline void clickOption(DS::ChoiceRow* row, int index) {
    const QPoint at = row->optionRects()[static_cast<size_t>(index)].center().toPoint();
    QWidget* hit = row->childAt(at);
    ASSERT_NE(hit, nullptr);
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(row, at));
}

}  // namespace tolvane::page_testing
