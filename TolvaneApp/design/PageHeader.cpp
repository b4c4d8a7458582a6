/*
 * Draws a page header: a title, an optional subtitle under it, and a trailing control widget
 * pinned to the right so that it sits on the last text line's baseline, or is centred on that line
 * when it has none. placement() is the single geometry rule. lastLineBox(), lastLineBaseline(),
 * placeTrailing(), sizeHint() and paintEvent() all derive their positions from it, so text and
 * controls always agree. Any change to the subtitle, the controls or the size re-runs placement
 * through updateGeometry() and placeTrailing(), and each setter follows its state change with
 * those calls.
 */
#include "TolvaneApp/design/PageHeader.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "TolvaneApp/design/Baseline.hpp"
#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane::DS {

namespace {
// Vertical gap between the title's line box and the subtitle's line box.
constexpr double lineSpacing = 4;
// Horizontal gap kept between the text and the trailing controls, in size hints and in the painted
// text's room.
constexpr double minGap = 16;

// The title is drawn and measured for width with slightly tightened letter spacing; line heights
// still come from Typo::pageTitle(), because letter spacing changes widths only.
QFont titleFont() {
    QFont f = Typo::pageTitle();
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    return f;
}
}  // namespace

PageHeader::PageHeader(QString title, std::optional<QString> subtitle, QWidget* trailing, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), subtitle_(std::move(subtitle)) {
    // The header stretches horizontally but keeps the height its size hint gives.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followAppearance(this);
    setTrailing(trailing);
}

// Placement depends on the fonts and on whether a subtitle exists, not on the title's text, so the
// controls need no new position here; only the width hint and the paint change.
void PageHeader::setTitle(QString title) {
    title_ = std::move(title);
    updateGeometry();
    update();
}

void PageHeader::setSubtitle(std::optional<QString> subtitle) {
    subtitle_ = std::move(subtitle);
    updateGeometry();
    placeTrailing();
    update();
}

// Passing null removes the controls. The previous widget is deleted later rather than at once, so
// it can still finish handling any event it is in. The filter lets the header see the new widget's
// own layout requests.
void PageHeader::setTrailing(QWidget* trailing) {
    if (trailing_) trailing_->deleteLater();
    trailing_ = trailing;
    if (trailing_) {
        trailing_->setParent(this);
        trailing_->installEventFilter(this);
        trailing_->show();
    }
    updateGeometry();
    placeTrailing();
}

PageHeader::Placement PageHeader::placement(double height) const {
    const double titleH = lineHeight(Typo::pageTitle());
    const QFont lastFont = subtitle_ ? Typo::body() : Typo::pageTitle();
    const double lastTop = subtitle_ ? titleH + lineSpacing : 0;  // the last line box, from the text's top
    const double lastH = lineHeight(lastFont);
    const double textH = lastTop + lastH;
    // The controls' top from the text's top: on the last line's baseline, or centred on that line.
    double rel = 0, controlsH = 0;
    if (trailing_) {
        controlsH = trailing_->sizeHint().height();
        if (const auto base = lastBaseline(trailing_))
            rel = lastTop + baselineInBox(QRectF(0, 0, 1, lastH), lastFont) - *base;
        else
            rel = lastTop + (lastH - controlsH) / 2;
    }
    // Controls that rise above the text or hang below it enlarge the block, so top can be negative
    // and bottom can exceed textH.
    const double top = std::min(0.0, rel), bottom = std::max(textH, rel + controlsH);
    Placement p;
    p.height = bottom - top;
    // The controls stand on whole pixels; the text moves by the fraction so that the baselines meet.
    p.trailingTop = std::round(std::max(0.0, (height - p.height) / 2) - top + rel);
    // If rel is 33.6, trailingTop rounds 37.6 up to 38 and textTop becomes 4.4, keeping the two
    // baselines exactly level.
    p.textTop = p.trailingTop - rel;
    return p;
}

// The last line is the subtitle when there is one, lying lineSpacing below the title box, else the
// title itself.
QRectF PageHeader::lastLineBox() const {
    const double titleH = lineHeight(Typo::pageTitle());
    const double top = placement(height()).textTop;
    if (subtitle_) return QRectF(0, top + titleH + lineSpacing, width(), lineHeight(Typo::body()));
    return QRectF(0, top, width(), titleH);
}

double PageHeader::lastLineBaseline() const {
    return baselineInBox(lastLineBox(), subtitle_ ? Typo::body() : Typo::pageTitle());
}

QSize PageHeader::sizeHint() const {
    // Text width is the wider of the two lines; the subtitle counts only when it is present.
    const double textW = std::max(textWidth(titleFont(), title_), subtitle_ ? textWidth(Typo::body(), *subtitle_) : 0.0);
    const QSize t = trailing_ ? trailing_->sizeHint() : QSize(0, 0);
    return {static_cast<int>(std::ceil(textW + (trailing_ ? minGap + t.width() : 0))),
            static_cast<int>(std::ceil(placement(0).height))};
}

QSize PageHeader::minimumSizeHint() const {
    const QSize t = trailing_ ? trailing_->sizeHint() : QSize(0, 0);
    // The minimum lets the title shrink to at most 120 px, because paintEvent elides it. The gap
    // is added even when there are no controls.
    return {static_cast<int>(std::ceil(std::min(120.0, textWidth(titleFont(), title_)) + minGap + t.width())),
            sizeHint().height()};
}

void PageHeader::placeTrailing() {
    if (!trailing_) return;
    const QSize t = trailing_->sizeHint();
    const double top = placement(height()).trailingTop;
    // The control's top is clamped to lie within the header, so a header shorter than its hint
    // never pushes the control above or below its edges.
    const int y = static_cast<int>(std::lround(std::clamp(top, 0.0, std::max(0.0, height() - double(t.height())))));
    // The control is right-aligned at its own size hint, not at any size a layout might give it.
    trailing_->setGeometry(width() - t.width(), y, t.width(), t.height());
}

bool PageHeader::event(QEvent* e) {
    // A control without a layout of its own that changes its size (a new label) asks its parent, this
    // header, to lay it out again.
    if (e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeTrailing();
        update();
    }
    return QWidget::event(e);
}

// A new width or height changes the centring in placement(), so the controls move on every resize.
void PageHeader::resizeEvent(QResizeEvent*) { placeTrailing(); }

bool PageHeader::eventFilter(QObject* watched, QEvent* e) {
    // Handles layout requests that the trailing widget receives itself, such as when a child
    // layout of the control changes its hint.
    if (watched == trailing_ && e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeTrailing();
    }
    return QWidget::eventFilter(watched, e);
}

void PageHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Text may not run into the controls or the gap before them; both lines are elided with an
    // ellipsis at this width.
    const double room = width() - (trailing_ ? trailing_->sizeHint().width() + minGap : 0);
    const double titleH = lineHeight(Typo::pageTitle());
    const QRectF last = lastLineBox();
    // The title box is placed back from the last line box, so the title stays lineSpacing plus its
    // own height above the subtitle.
    const QRectF titleBox = subtitle_ ? QRectF(0, last.top() - lineSpacing - titleH, room, titleH)
                                      : QRectF(0, last.top(), room, titleH);
    const QFont tf = titleFont();
    drawLine(p, titleBox, tf, Palette::ink(), QFontMetricsF(tf).elidedText(title_, Qt::ElideRight, room));
    if (subtitle_)
        drawLine(p, QRectF(0, last.top(), room, last.height()), Typo::body(), Palette::inkSecondary(),
                 QFontMetricsF(Typo::body()).elidedText(*subtitle_, Qt::ElideRight, room));
}

}  // namespace tolvane::DS
