/*
 * Shows an alert severity as an icon, optionally followed by its name. The icon, colour and name
 * come from severityStyle(), and the name is always given as the accessible name.
 */
#include "TolvaneApp/design/SeverityMark.hpp"

#include <QPainter>

#include <cmath>

#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/RowRules.hpp"
#include "TolvaneApp/design/Symbol.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane::DS {

namespace {
constexpr double spacing = 4;
}

SeverityMark::SeverityMark(AlertSeverity severity, bool showsTitle, QWidget* parent)
    : QWidget(parent), severity_(severity), showsTitle_(showsTitle) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The accessible name is set even when the title is not shown, so the mark is never silent to
    // assistive tools.
    setAccessibleName(severityStyle(severity).name);
    followAppearance(this);
}

QSize SeverityMark::sizeHint() const {
    // The icon occupies a square of Symbol::side; the title adds spacing plus its text width, and
    // the height grows to the caption line height when that is taller.
    const double s = Symbol::side(Icon::regular());
    double w = s, h = s;
    if (showsTitle_) {
        w += spacing + textWidth(Typo::captionMedium(), severityStyle(severity_).name);
        h = std::max(h, lineHeight(Typo::captionMedium()));
    }
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
}

void SeverityMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const SeverityStyle style = severityStyle(severity_);
    const QColor color = Palette::color(style.color);
    const double s = Symbol::side(Icon::regular());
    // The icon box spans the full height, so the symbol is vertically centred with the title.
    Symbol::paint(p, QRectF(0, 0, s, height()), s, style.symbol, color);
    if (showsTitle_)
        drawLine(p, QRectF(s + spacing, 0, width() - s - spacing, height()), Typo::captionMedium(), color, style.name);
}

}  // namespace tolvane::DS
