#pragma once
// A compact minus / value / plus control over a number in a closed range. Steps land on whole multiples of
// the step (SelectionRules.hpp). The formatted value is also the control's accessible description.
#include <QAbstractButton>
#include <QWidget>

#include <functional>

#include "TolvaneApp/design/Binding.hpp"

namespace tolvane::DS {

class DSStepper : public QWidget {
    Q_OBJECT
public:
    /// `step` must be positive and `lower` ≤ `upper`.
    DSStepper(Binding<double> value, double lower, double upper, double step, std::function<QString(double)> format,
              bool disabled, QWidget* parent = nullptr);

    void setDisabled(bool disabled);
    /// Re-reads the bound value (call after it changed elsewhere).
    void refresh();
    QAbstractButton* minusButton() const { return minus_; }
    QAbstractButton* plusButton() const { return plus_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double current() const;

    Binding<double> value_;
    double lower_, upper_, step_;
    std::function<QString(double)> format_;
    bool disabled_;
    QAbstractButton* minus_;
    QAbstractButton* plus_;
};

}  // namespace tolvane::DS
