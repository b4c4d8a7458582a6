/*
 * Three small widgets that measure and paint their own text or line. SectionLabel and DSBadge keep
 * their text as the accessible name, and their setText asks the layout for new geometry before
 * repainting. DSDivider stretches across the width offered, one pixel tall.
 */
#include "TolvaneApp/design/TextMarks.hpp"

#include <QPainter>

#include <cmath>

#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane::DS {

namespace {
// Built on each call; sizeHint and paintEvent both use it, so the measured width matches the drawn
// one.
QFont overlineTracked() {
    QFont f = Typo::overline();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return f;
}
// Added on both sides: sizeHint adds twice each value to the text box.
constexpr double badgeHPad = 7, badgeVPad = 2;
}  // namespace

SectionLabel::SectionLabel(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text_);
    followAppearance(this);
}

void SectionLabel::setText(QString text) {
    text_ = std::move(text);
    setAccessibleName(text_);
    // Geometry is updated first, so the layout asks for the new sizeHint before the repaint.
    updateGeometry();
    update();
}

QSize SectionLabel::sizeHint() const {
    const QFont f = overlineTracked();
    // The width is rounded up, so a fractional text width never gives a box narrower than the
    // text.
    return {static_cast<int>(std::ceil(textWidth(f, text_))), static_cast<int>(lineHeight(f))};
}

void SectionLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    drawLine(p, rect(), overlineTracked(), Palette::inkTertiary(), text_);
}

DSDivider::DSDivider(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A fixed height of 1 together with an Expanding horizontal policy makes a hairline that is
    // exactly as wide as its slot.
    setFixedHeight(1);
    followAppearance(this);
}

void DSDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 1), Palette::hairline());
}

DSBadge::DSBadge(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text_);
    followAppearance(this);
}

void DSBadge::setText(QString text) {
    text_ = std::move(text);
    setAccessibleName(text_);
    updateGeometry();
    update();
}

QSize DSBadge::sizeHint() const {
    const QFont f = Typo::captionMedium();
    // For example, a text width of 30.2 gives ceil(30.2 + 14) = 45 px.
    return {static_cast<int>(std::ceil(textWidth(f, text_) + 2 * badgeHPad)),
            static_cast<int>(std::ceil(lineHeight(f) + 2 * badgeVPad))};
}

void DSBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    fillRounded(p, r, capsuleRadius(r), Palette::fill());
    drawLine(p, r, Typo::captionMedium(), Palette::inkSecondary(), text_, Qt::AlignHCenter);
}

}  // namespace tolvane::DS
