/*
 * A QLabel that keeps the full text apart from what it shows. With eliding, resizeEvent calls fit,
 * which recomputes the middle-elided text for the current width. Without eliding, the label wraps.
 * The colour comes from a palette token and is applied again whenever the Appearance singleton
 * signals a change.
 */
#include "TolvaneApp/pages/frame/SelectableText.hpp"

#include <QFontMetrics>

#include <algorithm>

#include "TolvaneApp/design/Appearance.hpp"

namespace tolvane {

SelectableText::SelectableText(QString text, QFont font, DS::Palette::Token color, bool elideMiddle, QWidget* parent)
    : QLabel(parent), full_(std::move(text)), color_(color), elide_(elideMiddle) {
    // Plain text, so a path or an account containing markup-like characters shows them as they
    // are.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setWordWrap(!elideMiddle);
    setFont(font);
    setCursor(Qt::IBeamCursor);
    // The Ignored horizontal policy lets a layout give the label less width than its text, which
    // fit then shortens.
    if (elide_) setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    applyColor();
    connect(&DS::Appearance::instance(), &DS::Appearance::changed, this, &SelectableText::applyColor);
    // Shows the full text until the first resize runs fit.
    QLabel::setText(full_);
}

void SelectableText::setColor(DS::Palette::Token color) {
    color_ = color;
    applyColor();
}

void SelectableText::applyColor() {
    QPalette p = palette();
    // Sets the same colour in both the WindowText and the Text roles.
    p.setColor(QPalette::WindowText, DS::Palette::color(color_));
    p.setColor(QPalette::Text, DS::Palette::color(color_));
    setPalette(p);
}

QSize SelectableText::sizeHint() const {
    if (!elide_) return QLabel::sizeHint();
    const QFontMetrics fm(font());
    // The preferred size is the full text's advance plus 2 pixels, one line high.
    return {fm.horizontalAdvance(full_) + 2, fm.height()};
}

QSize SelectableText::minimumSizeHint() const {
    // A wrapping text's height follows its width (heightForWidth); its minimum is one short line, not the
    // height it would take at the narrowest width.
    if (!elide_) return {std::min(QLabel::sizeHint().width(), 120), QFontMetrics(font()).height()};
    // An elided label can shrink only to the width of the "……" string, so at least the ellipsis
    // always fits.
    return {QFontMetrics(font()).horizontalAdvance(QStringLiteral("……")), QFontMetrics(font()).height()};
}

void SelectableText::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void SelectableText::fit() {
    if (!elide_) return;
    // Elides to the label's current width, so the text a user selects and copies is the shortened
    // one. The comparison on the next line skips setText when nothing changed.
    const QString elided = QFontMetrics(font()).elidedText(full_, Qt::ElideMiddle, width());
    if (elided != text()) QLabel::setText(elided);
}

}  // namespace tolvane
