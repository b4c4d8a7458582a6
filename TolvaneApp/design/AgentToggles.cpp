/*
 * Implements the two toggle widgets. AgentChip reads and writes its on state through a
 * caller-owned Binding. LegendToggle keeps its own flag and only reports clicks through a
 * callback, so the caller must push the new state back with setOn. Both size themselves from fixed
 * constants plus measured text, paint everything themselves, and rebuild their accessible text
 * whenever the state they show changes.
 */
#include "TolvaneApp/design/AgentToggles.hpp"

#include <QPainter>

#include <cmath>

#include "TolvaneApp/design/Meters.hpp"
#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/design/SelectionRules.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane::DS {

namespace {
// Shared geometry in pixels: the gap between the mark and the text, and the side of the colour dot
// or square.
constexpr double spacing = 6, markSize = 8;
constexpr double chipHPad = 12, chipVPad = 6;
}  // namespace

AgentChip::AgentChip(Agent agent, Binding<bool> isOn, QWidget* parent)
    : QAbstractButton(parent), agent_(agent), isOn_(std::move(isOn)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setText(agentDisplayName(agent));
    // If the binding lacks a getter or a setter, the write is skipped but the chip still
    // refreshes. With no getter, isOn() reads false.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (isOn_.get && isOn_.set) isOn_.set(!isOn_.get());
        refresh();
    });
    followAppearance(this);
    refresh();
}

void AgentChip::refresh() {
    // The accessible name carries the on state, so it is rebuilt on every refresh and not only at
    // construction.
    setAccessibleName(agentChipAccessibleName(agent_, isOn()));
    update();
}

QSize AgentChip::sizeHint() const {
    // Width is dot, gap, label and padding on both sides: for a 40 px label, 8 + 6 + 40 + 24 = 78,
    // rounded up. Height takes the taller of the dot and one text line.
    const double w = markSize + spacing + textWidth(Typo::label(), text()) + 2 * chipHPad;
    const double h = std::max(markSize, lineHeight(Typo::label())) + 2 * chipVPad;
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
}

bool AgentChip::hitButton(const QPoint& pos) const {
    // Clicks in the rectangle's corners, outside the capsule, do not count.
    return capsuleContains(rect(), pos);
}

void AgentChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isOn();
    const QRectF r = rect();
    if (on) fillRounded(p, r, capsuleRadius(r), Palette::surface());
    strokeInside(p, r, capsuleRadius(r), on ? Palette::fillStrong() : Palette::hairline());
    // The dot sits chipHPad in from the left and is centred vertically. The text starts one gap
    // after the dot and takes the rest of the width.
    const QRectF dot(chipHPad, r.center().y() - markSize / 2, markSize, markSize);
    // An off chip dims only its dot. Opacity is reset afterwards so the label is drawn at full
    // strength in its own colour.
    p.setOpacity(on ? 1.0 : 0.35);
    paintAgentDot(p, dot, agent_);
    p.setOpacity(1.0);
    const double x = dot.right() + spacing;
    drawLine(p, QRectF(x, 0, r.width() - x, r.height()), Typo::label(), on ? Palette::ink() : Palette::inkTertiary(),
             text());
}

LegendToggle::LegendToggle(Agent agent, QString value, bool isOn, std::function<void()> toggle, QWidget* parent)
    : QAbstractButton(parent), agent_(agent), value_(std::move(value)), on_(isOn), toggle_(std::move(toggle)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setText(agentDisplayName(agent));
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The flag is not flipped here; it changes only when the caller calls setOn.
        if (toggle_) toggle_();
    });
    followAppearance(this);
    describe();
}

void LegendToggle::setOn(bool on) {
    on_ = on;
    describe();
    update();
}

void LegendToggle::setValue(QString value) {
    value_ = std::move(value);
    describe();
    // The width depends on the value text, so the layout must re-measure. setOn skips this because
    // the on state does not change the size.
    updateGeometry();
    update();
}

void LegendToggle::describe() {
    setToolTip(legendToolTip(agent_, on_));
    setAccessibleName(legendAccessibleName(agent_, value_));
    setAccessibleDescription(legendAccessibleValue(on_));
}

QSize LegendToggle::sizeHint() const {
    const QFont f = Typo::caption();
    const double w = markSize + spacing + textWidth(f, text()) + spacing + textWidth(f, value_);
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(std::max(markSize, lineHeight(f))))};
}

void LegendToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont f = Typo::caption();
    const QRectF square(0, height() / 2.0 - markSize / 2, markSize, markSize);
    if (on_) fillRounded(p, square, 2, Palette::agent(agent_));
    else strokeInside(p, square, 2, Palette::inkTertiary());
    double x = square.right() + spacing;
    // The name's measured width places the value one gap after it. The value gets whatever width
    // remains.
    const double nameW = textWidth(f, text());
    drawLine(p, QRectF(x, 0, nameW, height()), f, on_ ? Palette::inkSecondary() : Palette::inkTertiary(), text());
    x += nameW + spacing;
    drawLine(p, QRectF(x, 0, width() - x, height()), f, on_ ? Palette::ink() : Palette::inkTertiary(), value_);
}

}  // namespace tolvane::DS
