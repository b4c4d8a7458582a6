#pragma once
// The top of a page: a large title, an optional subtitle under it, and the page's controls at the right,
// on the baseline of the last text line (the subtitle when there is one, else the title); controls without
// a text baseline are centred on that line.
#include <QPointer>
#include <QWidget>

#include <optional>

namespace tolvane::DS {

class PageHeader : public QWidget {
    Q_OBJECT
public:
    PageHeader(QString title, std::optional<QString> subtitle, QWidget* trailing = nullptr, QWidget* parent = nullptr);

    void setTitle(QString title);
    void setSubtitle(std::optional<QString> subtitle);
    /// The controls at the right end; the header takes ownership.
    void setTrailing(QWidget* trailing);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    /// The baseline of the last text line (subtitle, else title), from the header's top.
    double lastLineBaseline() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Where the text block and the controls stand for a header `height` high.
    struct Placement {
        double textTop = 0;     // top of the title's line box
        double trailingTop = 0;
        double height = 0;      // of text and controls together
    };
    Placement placement(double height) const;
    QRectF lastLineBox() const;
    void placeTrailing();

    QString title_;
    std::optional<QString> subtitle_;
    QPointer<QWidget> trailing_;
};

}  // namespace tolvane::DS
