/*
 * Sizes and paints one caption-over-value figure. Sizing, painting and the value font all start
 * from one column width: the widget width minus the optional 1 px rule and 16 px of padding on
 * each side. The value font is refitted to that column each time it is asked for, so a narrower
 * widget gets a smaller value.
 */
#include "TolvaneApp/design/InlineMetric.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/design/RowRules.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane::DS {

namespace {
constexpr double padding = 16, lineGap = 3;
double ruleWidth(bool showsRule) { return showsRule ? 1 : 0; }
double metricHeight() { return lineHeight(Typo::caption()) + lineGap + lineHeight(Typo::metric()); }
}  // namespace

InlineMetric::InlineMetric(QString label, QString value, bool showsRule, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), value_(std::move(value)), showsRule_(showsRule) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(label_ + QStringLiteral(" ") + value_);
    followAppearance(this);
}

void InlineMetric::setValue(QString value) {
    value_ = std::move(value);
    setAccessibleName(label_ + QStringLiteral(" ") + value_);
    updateGeometry();
    update();
}

// Clamped at 0 so a widget narrower than rule plus padding gives an empty column, not a negative
// width. For example, a 100 px widget with a rule gives 100 − 1 − 32 = 67.
double InlineMetric::columnWidth() const { return std::max(0.0, width() - ruleWidth(showsRule_) - 2 * padding); }

QFont InlineMetric::valueFont() const { return fittedFont(Typo::metric(), value_, columnWidth()); }

QSize InlineMetric::sizeHint() const {
    // The natural width measures the value at the full metric size, not at the fitted size.
    const double w = std::max(textWidth(Typo::caption(), label_), textWidth(Typo::metric(), value_));
    return {static_cast<int>(std::ceil(ruleWidth(showsRule_) + 2 * padding + w)),
            static_cast<int>(std::ceil(metricHeight()))};
}

QSize InlineMetric::minimumSizeHint() const {
    // The minimum keeps a 24 px column beyond rule and padding. The height is the same as in
    // sizeHint, so it matches the fixed vertical size policy.
    return {static_cast<int>(ruleWidth(showsRule_) + 2 * padding + 24), static_cast<int>(std::ceil(metricHeight()))};
}

void InlineMetric::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (showsRule_) p.fillRect(QRectF(0, 0, 1, height()), Palette::hairline());
    const double x = ruleWidth(showsRule_) + padding, w = columnWidth();
    // The two lines are centred as one block, so any extra height is split evenly above and below.
    const double top = (height() - metricHeight()) / 2;
    const QRectF labelBox(x, top, w, lineHeight(Typo::caption()));
    drawLine(p, labelBox, Typo::caption(), Palette::inkSecondary(),
             QFontMetricsF(Typo::caption()).elidedText(label_, Qt::ElideRight, w + 0.5));
    const QFont vf = valueFont();
    const QRectF valueBox(x, labelBox.bottom() + lineGap, w, lineHeight(Typo::metric()));
    drawLine(p, valueBox, vf, Palette::ink(), QFontMetricsF(vf).elidedText(value_, Qt::ElideRight, w + 0.5));
}

}  // namespace tolvane::DS
