/*
 * Draws the stacked usage chart for one CurveData. setData turns the data into bands with
 * Curve::stack, builds a value scale and its labels, and the widest label sets the plot's left
 * edge. Pointer movement maps x to a window time and a bucket start via pointAt; placeTooltip then
 * fills and positions the shared tooltip, and paintEvent draws grid, bands, hover rule and time
 * ticks in plotRect coordinates. Every x mapping goes through xIn, which scales linearly over
 * [from, to].
 */
#include "TolvaneApp/curve/UsageCurve.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "TolvaneApp/curve/CurveTooltip.hpp"
#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane {

namespace {

// Band fills keep 86 % of the agent colour's own alpha.
constexpr double areaOpacity = 0.86;
constexpr double tickLength = 3;
constexpr double tickLabelGap = 2;
constexpr double valueLabelGap = 6;
constexpr double annotationGap = 2;

}  // namespace

UsageCurve::UsageCurve(CurveData data, double height, QWidget* parent) : QWidget(parent), height_(height) {
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The widget's height is fixed; only the width follows the layout.
    setFixedHeight(static_cast<int>(std::ceil(height)));
    DS::followAppearance(this);
    setData(std::move(data));
}

void UsageCurve::setData(CurveData data) {
    data_ = std::move(data);
    stack_ = Curve::stack(data_);
    // The scale top is also the divisor for every band height in paintEvent.
    scale_ = DS::niceScale(stack_.maximum, 1);  // whole tokens
    valueLabels_.clear();
    labelWidth_ = 0;
    for (double v : scale_.values) {
        valueLabels_.push_back(QString::fromStdString(Curve::valueLabel(v)));
        // The widest label sets plotRect's left edge, so a new scale can move the plot sideways.
        labelWidth_ = std::max(labelWidth_, std::ceil(DS::textWidth(DS::Typo::caption(), valueLabels_.back())));
    }
    setAccessibleName(QString::fromStdString(Curve::accessibleName(data_)));
    // Keeps any hovered bucket and refreshes the tooltip with the new data's rows.
    placeTooltip();
    update();
}

QSize UsageCurve::sizeHint() const { return {320, static_cast<int>(std::ceil(height_))}; }
QSize UsageCurve::minimumSizeHint() const { return {120, static_cast<int>(std::ceil(height_))}; }

QRectF UsageCurve::plotRect() const {
    const double line = DS::lineHeight(DS::Typo::caption());
    const double left = labelWidth_ + valueLabelGap;
    const double top = std::ceil(line / 2);  // room for the top value label, centred on its grid line
    // Leaves room below the plot for the tick marks, their gap and one label line.
    const double bottom = height() - tickLength - tickLabelGap - line;
    // The 1 px taken off the right keeps the rightmost half-pixel line inside the widget; both
    // sizes clamp at 0.
    return {left, top, std::max(0.0, width() - left - 1), std::max(0.0, bottom - top)};
}

double UsageCurve::xFor(double date) const { return xIn(plotRect(), date); }

double UsageCurve::xIn(const QRectF& plot, double date) const {
    const double span = data_.to - data_.from;
    // An empty, negative or NaN span maps every date to the plot's left edge.
    if (!(span > 0)) return plot.left();
    return plot.left() + (date - data_.from) / span * plot.width();
}

void UsageCurve::pointAt(std::optional<double> x) {
    if (!x) {
        hover_.reset();
    } else {
        const QRectF plot = plotRect();
        const double span = data_.to - data_.from;
        // A zero-width plot or non-finite span leaves the current hover unchanged and skips the
        // repaint.
        if (plot.width() <= 0 || !std::isfinite(span)) return;
        // Inverts xIn; pointAt does not clamp on the right, so an x past the plot selects a bucket
        // after data_.to.
        const double date = data_.from + (*x - plot.left()) / plot.width() * span;
        hover_ = Curve::hoverBucket(data_.range, data_.from, date);
    }
    placeTooltip();
    update();
}

void UsageCurve::mouseMoveEvent(QMouseEvent* event) { pointAt(event->position().x()); }
void UsageCurve::leaveEvent(QEvent*) { pointAt(std::nullopt); }
void UsageCurve::placeTooltip() {
    // A hidden chart never shows a tooltip, even with a hover set.
    if (!hover_ || !isVisible()) {
        tooltipHost_.hide();
        return;
    }
    CurveTooltip* tooltip = tooltipHost_.tooltip<CurveTooltip>();
    tooltip->setContent(Curve::tooltip(data_, *hover_));

    // Centred over the rule, kept inside the chart sideways, standing on the plot's top edge (the host
    // keeps it inside the window).
    const QRectF plot = plotRect();
    // The rule sits in the middle of the hovered bucket, the same x paintEvent uses for the hover
    // line.
    const double ruleX = xFor(*hover_ + Curve::halfBucket(data_.range));
    const double w = CurveTooltip::boxWidth;
    const double h = tooltip->boxHeight();
    // Clamped to the chart's width: width 300 and ruleX 280 give min(176, 92) = 92; when the chart
    // is narrower than the box the left stays 0.
    const double left = std::max(0.0, std::min(ruleX - w / 2, width() - w));
    tooltipHost_.show(QRectF(left, plot.top() - annotationGap - h, w, h));
}

void UsageCurve::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    if (plot.width() <= 0 || plot.height() <= 0) return;
    const QFont caption = DS::Typo::caption();
    const double line = DS::lineHeight(caption);
    // Values map linearly from the plot's bottom (0) up to its top (scale_.top).
    auto yFor = [&](double value) { return plot.bottom() - value / scale_.top * plot.height(); };

    // Grid lines with their value labels, right-aligned left of the plot.
    for (size_t i = 0; i < scale_.values.size(); ++i) {
        // Rounding plus 0.5 puts each 1 px line on a pixel centre so it draws sharp.
        const double y = std::round(yFor(scale_.values[i])) + 0.5;
        p.setPen(QPen(DS::Palette::gridline(), 1));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        DS::drawLine(p, QRectF(0, y - line / 2, plot.left() - valueLabelGap, line), caption, DS::Palette::inkTertiary(),
                     valueLabels_[i], Qt::AlignRight);
    }

    // The stacked areas, clipped to the window's domain.
    p.save();
    p.setClipRect(plot);
    for (const Curve::Band& band : stack_.bands) {
        if (stack_.x.empty()) break;
        QPainterPath area;
        // The path runs along the upper edge left to right, then back along the lower edge,
        // enclosing the band.
        area.moveTo(xIn(plot, stack_.x.front()), yFor(band.upper.front()));
        for (size_t i = 1; i < stack_.x.size(); ++i) area.lineTo(xIn(plot, stack_.x[i]), yFor(band.upper[i]));
        for (size_t i = stack_.x.size(); i-- > 0;) area.lineTo(xIn(plot, stack_.x[i]), yFor(band.lower[i]));
        area.closeSubpath();
        QColor fill = DS::Palette::agent(band.agent);
        fill.setAlphaF(fill.alphaF() * areaOpacity);
        p.fillPath(area, fill);
    }
    if (hover_) {
        // Drawn inside the clip so a bucket past the window's end puts no rule outside the plot.
        const double x = std::round(xIn(plot, *hover_ + Curve::halfBucket(data_.range))) + 0.5;
        p.setPen(QPen(DS::Palette::inkTertiary(), 1));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    p.restore();

    // Time ticks below the plot, labels centred under them and kept inside the widget.
    const double labelTop = plot.bottom() + tickLength + tickLabelGap;
    for (double tick : Curve::ticks(data_.range, data_.from, data_.to)) {
        const double x = std::round(xIn(plot, tick)) + 0.5;
        p.setPen(QPen(DS::Palette::hairline(), 1));
        p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + tickLength));
        const QString label = QString::fromStdString(Curve::tickLabel(data_.range, tick));
        const double w = DS::textWidth(caption, label);
        // Labels near either edge are pushed inward; the extra pixel of width keeps the label from
        // being clipped by rounding.
        const double left = std::clamp(x - w / 2, 0.0, std::max(0.0, width() - w));
        DS::drawLine(p, QRectF(left, labelTop, w + 1, line), caption, DS::Palette::inkTertiary(), label);
    }
}

}  // namespace tolvane
