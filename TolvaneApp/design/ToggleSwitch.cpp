/*
 * A switch drawn from knob_, a position from 0 to 1. A click flips the bound value through its
 * getter and setter, then refresh() snaps the knob to the new state, and the click handler rewinds
 * it so the animation slides it there. refresh() also serves external changes and stops any slide
 * in progress. Opacity shows disabled and pressed states.
 */
#include "TolvaneApp/design/ToggleSwitch.hpp"

#include <QPainter>

#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Palette.hpp"

namespace tolvane::DS {

namespace {
constexpr int trackW = 32, trackH = 18;
// The inset is 2, so the knob's diameter is 18 - 4 = 14 px.
constexpr double knobInset = 2;
constexpr int slideMs = 140;
}  // namespace

ToggleSwitch::ToggleSwitch(Binding<bool> isOn, QString accessibleName, QWidget* parent)
    : QAbstractButton(parent), isOn_(std::move(isOn)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    // The state lives only in the binding; QAbstractButton keeps no checked flag of its own.
    setCheckable(false);
    setAccessibleName(accessibleName);
    animation_.setDuration(slideMs);
    animation_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        knob_ = v.toDouble();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Without both a getter and a setter, a click changes nothing.
        if (!isOn_.get || !isOn_.set) return;
        // Captured before refresh(), which overwrites knob_ with the new end position.
        const double from = knob_;
        isOn_.set(!isOn_.get());
        refresh();
        // The knob slides from where it was to the bound value's end.
        animation_.stop();
        animation_.setStartValue(from);
        animation_.setEndValue(knob_);
        // After refresh(), knob_ holds the target. It is set back to the old position so the
        // painted knob does not jump before the first frame.
        knob_ = from;
        animation_.start();
    });
    followAppearance(this);
    refresh();
}

void ToggleSwitch::refresh() {
    animation_.stop();
    knob_ = isOn() ? 1 : 0;
    // The description is one of two strings, chosen by the bound state.
    setAccessibleDescription(isOn() ? QStringLiteral("开") : QStringLiteral("关"));
    update();
}

QSize ToggleSwitch::sizeHint() const { return {trackW, trackH}; }

bool ToggleSwitch::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Disabled draws at 0.4 opacity and pressed at 0.85; the later opacity settings multiply by
    // this value.
    p.setOpacity(isEnabled() ? (isDown() ? 0.85 : 1.0) : 0.4);
    const QRectF track(0, (height() - trackH) / 2.0, trackW, trackH);
    // The track's colour follows the knob: off colour under on colour at the knob's progress.
    fillRounded(p, track, capsuleRadius(track), Palette::fillStrong());
    // For example, at knob 0.5 the on colour is laid at half opacity over the off colour.
    if (knob_ > 0) {
        p.save();
        p.setOpacity(p.opacity() * knob_);
        fillRounded(p, track, capsuleRadius(track), Palette::good());
        p.restore();
    }
    const double d = trackH - 2 * knobInset;
    // The knob travels 32 - 4 - 14 = 14 px, from left + 2 to left + 16.
    const double x = track.left() + knobInset + knob_ * (trackW - 2 * knobInset - d);
    const QRectF knob(x, track.top() + knobInset, d, d);
    // A translucent black copy, half a pixel lower, acts as the knob's shadow.
    fillRounded(p, knob.translated(0, 0.5), d / 2, QColor(0, 0, 0, 40));
    fillRounded(p, knob, d / 2, QColor(255, 255, 255));
}

}  // namespace tolvane::DS
