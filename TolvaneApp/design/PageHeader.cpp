#include "TolvaneApp/design/PageHeader.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane::DS {

namespace {
constexpr double lineSpacing = 4;
constexpr double minGap = 16;

QFont titleFont() {
    QFont f = Typo::pageTitle();
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    return f;
}
}  // namespace

PageHeader::PageHeader(QString title, std::optional<QString> subtitle, QWidget* trailing, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), subtitle_(std::move(subtitle)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followAppearance(this);
    setTrailing(trailing);
}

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

QRectF PageHeader::lastLineBox() const {
    const double titleH = lineHeight(Typo::pageTitle());
    const double textH = titleH + (subtitle_ ? lineSpacing + lineHeight(Typo::body()) : 0);
    const double top = std::max(0.0, (height() - textH) / 2);
    if (subtitle_) return QRectF(0, top + titleH + lineSpacing, width(), lineHeight(Typo::body()));
    return QRectF(0, top, width(), titleH);
}

QSize PageHeader::sizeHint() const {
    const double textW = std::max(textWidth(titleFont(), title_), subtitle_ ? textWidth(Typo::body(), *subtitle_) : 0.0);
    const double textH = lineHeight(Typo::pageTitle()) + (subtitle_ ? lineSpacing + lineHeight(Typo::body()) : 0);
    const QSize t = trailing_ ? trailing_->sizeHint() : QSize(0, 0);
    return {static_cast<int>(std::ceil(textW + (trailing_ ? minGap + t.width() : 0))),
            static_cast<int>(std::ceil(std::max(textH, static_cast<double>(t.height()))))};
}

QSize PageHeader::minimumSizeHint() const {
    const QSize t = trailing_ ? trailing_->sizeHint() : QSize(0, 0);
    return {static_cast<int>(std::ceil(std::min(120.0, textWidth(titleFont(), title_)) + minGap + t.width())),
            sizeHint().height()};
}

void PageHeader::placeTrailing() {
    if (!trailing_) return;
    const QSize t = trailing_->sizeHint();
    const QRectF line = lastLineBox();
    const int y = static_cast<int>(std::lround(std::clamp(line.center().y() - t.height() / 2.0, 0.0,
                                                           std::max(0.0, height() - double(t.height())))));
    trailing_->setGeometry(width() - t.width(), y, t.width(), t.height());
}

void PageHeader::resizeEvent(QResizeEvent*) { placeTrailing(); }

bool PageHeader::eventFilter(QObject* watched, QEvent* e) {
    if (watched == trailing_ && e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeTrailing();
    }
    return QWidget::eventFilter(watched, e);
}

void PageHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double room = width() - (trailing_ ? trailing_->sizeHint().width() + minGap : 0);
    const double titleH = lineHeight(Typo::pageTitle());
    const QRectF last = lastLineBox();
    const QRectF titleBox = subtitle_ ? QRectF(0, last.top() - lineSpacing - titleH, room, titleH)
                                      : QRectF(0, last.top(), room, titleH);
    const QFont tf = titleFont();
    drawLine(p, titleBox, tf, Palette::ink(), QFontMetricsF(tf).elidedText(title_, Qt::ElideRight, room));
    if (subtitle_)
        drawLine(p, QRectF(0, last.top(), room, last.height()), Typo::body(), Palette::inkSecondary(),
                 QFontMetricsF(Typo::body()).elidedText(*subtitle_, Qt::ElideRight, room));
}

}  // namespace tolvane::DS
