/*
 * Measures and paints a capsule button from the size and kind tables of the button style. sizeHint
 * and paintEvent measure the text and the optional symbol the same way, so the group centred in
 * paintEvent fits the hinted size. Colours follow the kind and the pressed state; hitButton takes
 * clicks anywhere inside the capsule.
 */
#include "TolvaneApp/design/DSButton.hpp"

#include <QPainter>

#include <cmath>

#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Symbol.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane::DS {

namespace {
// The gap between symbol and text, added only when both are present.
constexpr double symbolSpacing = 4;
}

DSButton::DSButton(const QString& text, ButtonKind kind, ButtonSize size, QWidget* parent)
    : QAbstractButton(parent), kind_(kind), size_(size) {
    setText(text);
    // Keyboard focus only; a mouse click does not move focus to the button.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followAppearance(this);
}

// Only a repaint: the size comes from size_, never from the kind.
void DSButton::setKind(ButtonKind kind) {
    kind_ = kind;
    update();
}

void DSButton::setSymbol(const QString& name, const QFont& iconFont) {
    symbol_ = name;
    iconFont_ = iconFont;
    // The symbol changes the width, so the layout is asked for a new size.
    updateGeometry();
    update();
}

QSize DSButton::sizeHint() const {
    const QFont font = buttonFont(size_);
    const ButtonPadding pad = buttonPadding(size_);
    // Example: text 40 px wide and a 16 px symbol give 40 + 16 + 4 = 60; the height is the larger
    // of the line height and the symbol side.
    double contentW = text().isEmpty() ? 0 : textWidth(font, text());
    double contentH = lineHeight(font);
    if (!symbol_.isEmpty()) {
        const double s = Symbol::side(iconFont_);
        contentW += s + (text().isEmpty() ? 0 : symbolSpacing);
        contentH = std::max(contentH, s);
    }
    return {static_cast<int>(std::ceil(contentW + 2 * pad.horizontal)),
            static_cast<int>(std::ceil(contentH + 2 * pad.vertical))};
}

double DSButton::lastBaseline() const {
    // Measured against the hinted height rather than the current one, so it is known before the
    // button is laid out.
    return baselineInBox(QRectF(0, 0, 1, sizeHint().height()), buttonFont(size_));
}

bool DSButton::hitButton(const QPoint& pos) const {
    return capsuleContains(rect(), pos);
}

void DSButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool pressed = isDown();
    p.setOpacity(buttonOpacity(isEnabled(), pressed));
    const ButtonColors colors = buttonColors(kind_, pressed);
    const QRectF r = rect();
    // A kind may have no background or border; then only the label is drawn.
    if (colors.background) fillRounded(p, r, capsuleRadius(r), Palette::color(*colors.background));
    if (colors.border) strokeInside(p, r, capsuleRadius(r), Palette::color(*colors.border));

    const QFont font = buttonFont(size_);
    const QColor label = Palette::color(colors.label);
    const double textW = text().isEmpty() ? 0 : textWidth(font, text());
    const double s = symbol_.isEmpty() ? 0 : Symbol::side(iconFont_);
    const double gap = (s > 0 && textW > 0) ? symbolSpacing : 0;
    // The symbol, gap and text are centred as one group: width 100, symbol 16, gap 4 and text 40
    // start at x = 50 − 30 = 20, the text at 40.
    double x = r.center().x() - (s + gap + textW) / 2;
    if (s > 0) {
        Symbol::paint(p, QRectF(x, r.top(), s, r.height()), s, symbol_, label);
        x += s + gap;
    }
    if (textW > 0) drawLine(p, QRectF(x, r.top(), textW, r.height()), font, label, text());
}

}  // namespace tolvane::DS
