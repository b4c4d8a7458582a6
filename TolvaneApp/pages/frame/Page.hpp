#pragma once
// The frame of every page of the main window: the header above the content in one leading column with
// the window's page margins (28 left and right, 40 on top, 24 below, 20 between), either scrolling
// vertically as a whole or filling the page area with the content kept at the top. Without scrolling, a
// content that expands vertically (a table) takes all the height below the header.
#include <QWidget>

class QScrollArea;

namespace tolvane {

class Page : public QWidget {
    Q_OBJECT
public:
    /// The room between the header and the content, and between the parts of a content that lists several
    /// (the filter bar, the search row and the table of the table pages).
    static constexpr int spacing = 20;

    /// Takes ownership of `header` and `content`.
    Page(bool scrolls, QWidget* header, QWidget* content, QWidget* parent = nullptr);
    bool scrolls() const { return scrollArea_ != nullptr; }
    /// The scroll view around the column, or none when the page does not scroll.
    QScrollArea* scrollArea() const { return scrollArea_; }
    /// The column that holds the header and the content.
    QWidget* column() const { return column_; }

private:
    QScrollArea* scrollArea_ = nullptr;
    QWidget* column_ = nullptr;
};

}  // namespace tolvane
