#pragma once
// Small text pieces: the section label over a group of rows, the one-pixel divider between rows, and the
// capsule badge (a plan name, for example).
#include <QWidget>

namespace tolvane::DS {

/// Overline text in inkTertiary with 0.6 px tracking; the text keeps its own letter case.
class SectionLabel : public QWidget {
    Q_OBJECT
public:
    explicit SectionLabel(QString text, QWidget* parent = nullptr);
    void setText(QString text);
    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

/// A hairline exactly 1 px high, as wide as it is offered.
class DSDivider : public QWidget {
    Q_OBJECT
public:
    explicit DSDivider(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {1, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// captionMedium text in inkSecondary on a fill capsule, padding 7 by 2.
class DSBadge : public QWidget {
    Q_OBJECT
public:
    explicit DSBadge(QString text, QWidget* parent = nullptr);
    void setText(QString text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

}  // namespace tolvane::DS
