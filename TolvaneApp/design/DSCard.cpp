/*
 * Lays out and paints a card whose height follows its width: heightForWidth adds the shadow
 * margins, twice the padding, the title row with its gap when there is one, and the content's
 * height at the inner width. placeContent places the content at contentGeometry; it runs on
 * resize, after the content, title or trailing text changes, and when the content posts a
 * LayoutRequest seen through the event filter. contentGeometry and paintEvent both start from
 * surfaceRect and the same padding, so the title row and the content line up. Painting goes
 * shadow, surface, hairline, then the title row.
 */
#include "TolvaneApp/design/DSCard.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "TolvaneApp/design/Elevation.hpp"
#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane::DS {

namespace {
// The same radius is used for the shadow, the fill and the hairline so that they coincide.
constexpr double cornerRadius = 16;
constexpr double titleGap = 12;
}

DSCard::DSCard(std::optional<QString> title, std::optional<QString> trailing, double padding, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), trailing_(std::move(trailing)), padding_(padding) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Lets layouts ask heightForWidth instead of using a fixed height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    followAppearance(this);
}

void DSCard::setContent(QWidget* content) {
    // The previous content is deleted later, not handed back; a caller must not keep using it.
    if (content_) content_->deleteLater();
    content_ = content;
    if (content_) {
        content_->setParent(this);
        // The filter lets the card follow the content's later size changes (LayoutRequest).
        content_->installEventFilter(this);
        content_->show();
    }
    // Placed at once, then the layout is told the card's size hint changed.
    placeContent();
    updateGeometry();
}

void DSCard::setTitle(std::optional<QString> title) {
    title_ = std::move(title);
    placeContent();
    updateGeometry();
    update();
}

void DSCard::setTrailing(std::optional<QString> trailing) {
    trailing_ = std::move(trailing);
    placeContent();
    updateGeometry();
    update();
}

double DSCard::titleRowHeight() const {
    // The taller of the two fonts' lines; zero when there is neither a title nor a trailing text.
    return hasTitleRow() ? std::max(lineHeight(Typo::cardTitle()), lineHeight(Typo::caption())) : 0;
}

// The shadow is painted into the margins outside this rectangle.
QRectF DSCard::surfaceRect() const { return QRectF(rect()).marginsRemoved(shadowMargins(Elevation::card)); }

int DSCard::contentHeight(int innerWidth) const {
    if (!content_) return 0;
    // Content that supports it gets its height for the given width, any other its hinted height.
    if (content_->hasHeightForWidth()) return content_->heightForWidth(innerWidth);
    return content_->sizeHint().height();
}

QRect DSCard::contentGeometry() const {
    const QRectF surface = surfaceRect();
    // Below the padding, then the title row and its 12 px gap when there is one.
    const double top = surface.top() + padding_ + (hasTitleRow() ? titleRowHeight() + titleGap : 0);
    const int innerW = std::max(0, static_cast<int>(surface.width() - 2 * padding_));
    int w = innerW;
    // Content that cannot grow keeps its hinted width, capped at the inner width: inner 300 and
    // hint 120 give 120.
    if (content_ && !(content_->sizePolicy().horizontalPolicy() & QSizePolicy::GrowFlag))
        w = std::min(innerW, content_->sizeHint().width());
    // Rounded to whole pixels.
    return QRect(static_cast<int>(std::lround(surface.left() + padding_)), static_cast<int>(std::lround(top)), w,
                 contentHeight(w));
}

void DSCard::placeContent() {
    if (content_) content_->setGeometry(contentGeometry());
}

int DSCard::heightForWidth(int width) const {
    const QMarginsF m = shadowMargins(Elevation::card);
    // The same inner width as contentGeometry derives from surfaceRect, and zero when the width is
    // smaller than margins and padding.
    const int innerW = std::max(0, static_cast<int>(width - m.left() - m.right() - 2 * padding_));
    const double h = m.top() + m.bottom() + 2 * padding_ + (hasTitleRow() ? titleRowHeight() + titleGap : 0) +
                     contentHeight(innerW);
    return static_cast<int>(std::ceil(h));
}

QSize DSCard::sizeHint() const {
    const QMarginsF m = shadowMargins(Elevation::card);
    double w = content_ ? content_->sizeHint().width() : 0;
    // The title row needs the title, an 8 px gap and the trailing text; a missing part counts as
    // an empty string of width 0, the gap still counted.
    if (hasTitleRow())
        w = std::max(w, textWidth(Typo::cardTitle(), title_.value_or(QString())) + 8 +
                            textWidth(Typo::caption(), trailing_.value_or(QString())));
    const int width = static_cast<int>(std::ceil(w + 2 * padding_ + m.left() + m.right()));
    // The height is the one heightForWidth gives at the hinted width.
    return {width, heightForWidth(width)};
}

QSize DSCard::minimumSizeHint() const {
    const QMarginsF m = shadowMargins(Elevation::card);
    // The narrowest card is the content's minimum width plus padding and shadow margins.
    const int minW = static_cast<int>(std::ceil(2 * padding_ + m.left() + m.right() +
                                                (content_ ? content_->minimumSizeHint().width() : 0)));
    return {minW, heightForWidth(minW)};
}

void DSCard::resizeEvent(QResizeEvent*) { placeContent(); }

bool DSCard::eventFilter(QObject* watched, QEvent* e) {
    // The content's own size changed: follow it.
    if (watched == content_ && e->type() == QEvent::LayoutRequest) {
        placeContent();
        updateGeometry();
    }
    return QWidget::eventFilter(watched, e);
}

void DSCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF surface = surfaceRect();
    paintShadow(p, surface, cornerRadius, Elevation::card);
    fillRounded(p, surface, cornerRadius, Palette::surface());
    strokeInside(p, surface, cornerRadius, Palette::hairline());
    if (!hasTitleRow()) return;
    // Title and trailing text share one baseline.
    const QRectF row(surface.left() + padding_, surface.top() + padding_, surface.width() - 2 * padding_,
                     titleRowHeight());
    // The baseline is taken from the title font and used for the trailing caption as well.
    const double baseline = baselineInBox(row, Typo::cardTitle());
    double trailingW = 0;
    if (trailing_) {
        trailingW = textWidth(Typo::caption(), *trailing_);
        // The trailing text is right-aligned, ending at the row's right edge.
        drawLineAt(p, row.right() - trailingW, baseline, Typo::caption(), Palette::inkTertiary(), *trailing_);
    }
    if (title_) {
        // The title gets what is left after the trailing text and an 8 px gap: a 300 px row with
        // 60 px of trailing text leaves 232, past which the title is elided at the right.
        const double room = row.width() - (trailingW > 0 ? trailingW + 8 : 0);
        const QString shown = QFontMetricsF(Typo::cardTitle()).elidedText(*title_, Qt::ElideRight, room);
        drawLineAt(p, row.left(), baseline, Typo::cardTitle(), Palette::ink(), shown);
    }
}

}  // namespace tolvane::DS
