#pragma once
// A small indeterminate spinner for work in progress; it animates only while shown.
#include <QVariantAnimation>
#include <QWidget>

namespace tolvane {

class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {24, 24}; }
    bool animating() const { return animation_.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation animation_;
};

}  // namespace tolvane
