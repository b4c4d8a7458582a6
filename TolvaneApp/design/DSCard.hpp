#pragma once
// The rounded surface that holds a block of a page: an optional title row (title left, short trailing
// text right) over one content widget, with the caller's padding, a hairline border and the card shadow.
// The widget reserves room around the card for the shadow (shadowMargins(Elevation::card)).
#include <QPointer>
#include <QWidget>

#include <optional>

namespace tolvane::DS {

class DSCard : public QWidget {
    Q_OBJECT
public:
    DSCard(std::optional<QString> title, std::optional<QString> trailing, double padding, QWidget* parent = nullptr);

    /// The card's body; the card takes ownership. A widget that may grow takes the full inner width,
    /// any other keeps its own width at the leading edge.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    void setTitle(std::optional<QString> title);
    void setTrailing(std::optional<QString> trailing);

    /// Where the content is placed, in the card's coordinates.
    QRect contentGeometry() const;
    /// The card's painted surface inside the widget.
    QRectF surfaceRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool hasTitleRow() const { return title_.has_value() || trailing_.has_value(); }
    double titleRowHeight() const;
    int contentHeight(int innerWidth) const;
    void placeContent();

    std::optional<QString> title_;
    std::optional<QString> trailing_;
    double padding_;
    QPointer<QWidget> content_;
};

}  // namespace tolvane::DS
