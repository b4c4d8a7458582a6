#pragma once
// The top of a page: a large title, an optional subtitle under it, and the page's controls at the right,
// centred on the last text line (the subtitle when there is one, else the title).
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRectF lastLineBox() const;
    void placeTrailing();

    QString title_;
    std::optional<QString> subtitle_;
    QPointer<QWidget> trailing_;
};

}  // namespace tolvane::DS
