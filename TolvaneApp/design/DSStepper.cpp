/*
 * A stepper over a value held in a Binding: each button click writes a stepped value through the
 * setter, then refresh re-reads the getter to enable or disable each button, set the accessible
 * description, relayout and repaint. The value is painted between the two child buttons, read from
 * the getter on each paint, so a change made elsewhere shows after refresh.
 */
#include "TolvaneApp/design/DSStepper.hpp"

#include <QPainter>

#include <cassert>
#include <cmath>

#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/design/SelectionRules.hpp"
#include "TolvaneApp/design/Symbol.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane::DS {

namespace {
// The step button size and their inset from the capsule's edge.
constexpr int buttonW = 24, buttonH = 22, padding = 2;
// The narrowest value area, so short values keep one width.
constexpr double minValueWidth = 58;

// One step button: the symbol in inkSecondary, dimmed by the platform's disabled look (0.4).
class StepButton : public QAbstractButton {
public:
    StepButton(QString symbol, QString name, QWidget* parent) : QAbstractButton(parent), symbol_(std::move(symbol)) {
        setAccessibleName(name);
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(buttonW, buttonH);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // 0.4 opacity when disabled, 0.75 while pressed.
        p.setOpacity(isEnabled() ? (isDown() ? 0.75 : 1.0) : 0.4);
        // The symbol is drawn at the small icon side, centred in the button.
        Symbol::paint(p, rect(), Symbol::side(Icon::small()), symbol_, Palette::inkSecondary());
    }

private:
    QString symbol_;
};
}  // namespace

DSStepper::DSStepper(Binding<double> value, double lower, double upper, double step,
                     std::function<QString(double)> format, bool disabled, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), lower_(lower), upper_(upper), step_(step), format_(std::move(format)),
      disabled_(disabled), minus_(new StepButton("minus", QString::fromUtf8("减少"), this)),
      plus_(new StepButton("plus", QString::fromUtf8("增加"), this)) {
    // Checked in debug builds only.
    assert(step > 0 && lower <= upper);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(minus_, &QAbstractButton::clicked, this, [this] {
        // Without a setter a click changes nothing but still refreshes; stepDown and stepUp keep
        // the result within the bounds.
        if (value_.set) value_.set(stepDown(current(), lower_, step_));
        refresh();
    });
    connect(plus_, &QAbstractButton::clicked, this, [this] {
        if (value_.set) value_.set(stepUp(current(), upper_, step_));
        refresh();
    });
    followAppearance(this);
    refresh();
}

// Without a getter the value reads as the lower bound.
double DSStepper::current() const { return value_.get ? value_.get() : lower_; }

void DSStepper::setDisabled(bool disabled) {
    disabled_ = disabled;
    refresh();
}

void DSStepper::refresh() {
    const double v = current();
    // Whether each button may step is left to the selection rules, from the value, the bound and
    // the disabled flag.
    minus_->setEnabled(canStepDown(v, lower_, disabled_));
    plus_->setEnabled(canStepUp(v, upper_, disabled_));
    setAccessibleDescription(format_ ? format_(v) : QString());
    updateGeometry();
    // Moves the buttons to the current width, which a new value alone would not trigger; the event
    // argument is ignored.
    resizeEvent(nullptr);
    update();
}

QSize DSStepper::sizeHint() const {
    // A long value keeps 4 px clear of each button.
    const double textW = std::max(minValueWidth, std::ceil(textWidth(Typo::bodyMedium(), format_ ? format_(current()) : QString())) + 8);
    return {static_cast<int>(2 * padding + 2 * buttonW + textW), 2 * padding + buttonH};
}

void DSStepper::resizeEvent(QResizeEvent*) {
    minus_->move(padding, padding);
    // The plus button is pinned to the right edge at the current width.
    plus_->move(width() - padding - buttonW, padding);
}

void DSStepper::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    fillRounded(p, r, capsuleRadius(r), Palette::fill());
    // The value box lies between the buttons, as tall as a button.
    const QRectF valueBox(padding + buttonW, padding, width() - 2 * (padding + buttonW), buttonH);
    drawLine(p, valueBox, Typo::bodyMedium(), disabled_ ? Palette::inkDisabled() : Palette::ink(),
             format_ ? format_(current()) : QString(), Qt::AlignHCenter);
}

}  // namespace tolvane::DS
