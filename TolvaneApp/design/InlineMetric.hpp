#pragma once
// One figure in a row of figures: a caption over a larger value, 16 px from an optional hairline on the
// left. The value shrinks down to 0.7 of its size before it is truncated.
#include <QWidget>

namespace tolvane::DS {

class InlineMetric : public QWidget {
    Q_OBJECT
public:
    InlineMetric(QString label, QString value, bool showsRule, QWidget* parent = nullptr);

    void setValue(QString value);
    /// The value's font at the current width.
    QFont valueFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double columnWidth() const;

    QString label_;
    QString value_;
    bool showsRule_;
};

}  // namespace tolvane::DS
