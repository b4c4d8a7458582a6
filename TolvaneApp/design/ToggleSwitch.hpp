#pragma once
// The small on/off switch of settings rows: a capsule track (good when on, fillStrong when off) with a
// white knob that slides when the user flips it. Bound to a value the caller owns; each click writes its
// negation. The accessible name is the setting's title.
#include <QAbstractButton>
#include <QVariantAnimation>

#include "TolvaneApp/design/Binding.hpp"

namespace tolvane::DS {

class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    ToggleSwitch(Binding<bool> isOn, QString accessibleName, QWidget* parent = nullptr);

    bool isOn() const { return isOn_.get && isOn_.get(); }
    /// Re-reads the bound value (call after it changed elsewhere); the knob jumps without animation.
    void refresh();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    Binding<bool> isOn_;
    double knob_ = 0;  // 0 at the off end, 1 at the on end
    QVariantAnimation animation_;
};

}  // namespace tolvane::DS
