#pragma once
// The raised card that holds a table: the surface in a rounded rectangle of radius 16 with a hairline
// border inside its edge and the card shadow, the table inset so that its rows stay clear of the corners.
// The card fills the room it is given; the table scrolls inside it.
#include <QWidget>

#include <initializer_list>

namespace tolvane {

class TableCard : public QWidget {
    Q_OBJECT
public:
    /// Takes ownership of `content`.
    explicit TableCard(QWidget* content, QWidget* parent = nullptr);
    QWidget* content() const { return content_; }
    /// The painted surface inside the widget (the rest is room for the shadow).
    QRectF surfaceRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content_;
};

/// The column of the page frame's content shared by the table pages: the given rows over a table card
/// that takes all the height left, as far apart as the page frame's header and content.
QWidget* tablePageContent(std::initializer_list<QWidget*> above, QWidget* table);

}  // namespace tolvane
