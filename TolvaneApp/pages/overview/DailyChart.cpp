/*
 * Draws the daily chart widget and handles hovering over it. setDaily and setMetric go through
 * rebuild, which recomputes the columns, the nice scale and the value labels, drops the cached
 * picture and places the tooltip again. paintEvent draws the grid, the value labels, the bars and
 * the day labels once into cache_ at the device pixel ratio, then copies only the exposed area and
 * adds the hover band on top. Pointer moves map x to a slot with dayAtX and keep the hovered day
 * key, not its index, so a new series can keep the same day hovered. Appearance changes and
 * resizes drop the cache.
 */
#include "TolvaneApp/pages/overview/DailyChart.hpp"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "TolvaneApp/design/Appearance.hpp"
#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/design/Symbol.hpp"
#include "TolvaneApp/design/Typography.hpp"
#include "TolvaneApp/pages/overview/ChartTooltip.hpp"

namespace tolvane {

using namespace DailyChartRules;

namespace {

constexpr double valueLabelGap = 6;
constexpr double dayLabelGap = 4;
constexpr double bandWidth = 24;
constexpr double barRadius = 2;
constexpr double annotationGap = 4;
constexpr double emptySymbol = 30;
constexpr double centsStep = 0.01;
constexpr double tokenStep = 1;

}  // namespace

DailyChart::DailyChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("daily-chart"));
    // Mouse tracking delivers move events without a pressed button, which the hover needs.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(chartHeight);
    // Colours are read while painting, so dropping the picture is enough for the next paint to use
    // the new palette.
    connect(&DS::Appearance::instance(), &DS::Appearance::changed, this, [this] {
        cache_ = QPixmap();
        update();
    });
    // Builds the scale and labels for the empty series, so plotRect has a label width before any
    // data arrives.
    rebuild();
}

void DailyChart::setDaily(std::vector<DayPoint> daily) {
    daily_ = std::move(daily);
    rebuild();
}

void DailyChart::setMetric(ChartMetric metric) {
    if (metric == metric_) return;
    metric_ = metric;
    rebuild();
}

void DailyChart::setIndexing(bool indexing) {
    if (indexing == indexing_) return;
    indexing_ = indexing;
    // The flag only changes the empty state's description, so a chart with bars needs no repaint.
    if (!hasData_) update();
}

QString DailyChart::emptyDescription() const { return DailyChartRules::emptyDescription(indexing_); }

void DailyChart::rebuild() {
    hasData_ = hasData(daily_);
    columns_ = columns(daily_, metric_);
    // The step passed to niceScale is one cent for cost and one token for tokens.
    scale_ = DS::niceScale(columns_.maximum, metric_ == ChartMetric::cost ? centsStep : tokenStep);
    valueLabels_.clear();
    labelWidth_ = 0;
    for (double v : scale_.values) {
        valueLabels_ << axisLabel(v, metric_);
        // labelWidth_ ends as the widest label rounded up, which plotRect reserves to the right of
        // the plot.
        labelWidth_ = std::max(labelWidth_, std::ceil(DS::textWidth(DS::Typo::caption(), valueLabels_.back())));
    }
    setAccessibleName(hasData_ ? QStringLiteral("每日用量图") : QStringLiteral("这段时间没有用量"));
    cache_ = QPixmap();
    // A hovered day that is still in the series gets its tooltip refilled with the new figures;
    // one that is gone hides it.
    placeTooltip();
    update();
}

QSize DailyChart::sizeHint() const { return {600, chartHeight}; }
QSize DailyChart::minimumSizeHint() const { return {160, chartHeight}; }

QRectF DailyChart::plotRect() const {
    const double line = DS::lineHeight(DS::Typo::caption());
    const double top = std::ceil(line / 2);  // room for the top value label, centred on its grid line
    // With a 16 px line and height 210 the plot runs from y 8 to 190, so it is 182 px high.
    const double bottom = height() - dayLabelGap - line;
    const double right = width() - valueLabelGap - labelWidth_;
    // Both sizes are clamped to zero, so a tiny widget gives an empty plot, which paintStatic and
    // pointAt skip.
    return {0, top, std::max(0.0, right), std::max(0.0, bottom - top)};
}

double DailyChart::slotCenter(int index) const {
    const QRectF plot = plotRect();
    // With 30 days over 540 px each slot is 18 px wide, and day 0 is centred at plot.left() + 9.
    const BarGeometry g = barGeometry(static_cast<int>(columns_.days.size()), plot.width());
    return plot.left() + (index + 0.5) * g.slot;
}

std::optional<int> DailyChart::hoverIndex() const {
    if (!hoverDay_ || !hasData_) return std::nullopt;
    // The binary search relies on columns_.days being sorted by day; a hovered key absent from the
    // current series yields no index.
    const auto it = std::lower_bound(columns_.days.begin(), columns_.days.end(), *hoverDay_,
                                     [](const Column& c, int day) { return c.day < day; });
    if (it == columns_.days.end() || it->day != *hoverDay_) return std::nullopt;
    return static_cast<int>(it - columns_.days.begin());
}

QRectF DailyChart::bandRect(int index) const {
    const QRectF plot = plotRect();
    return {slotCenter(index) - bandWidth / 2, plot.top(), bandWidth, plot.height()};
}

void DailyChart::pointAt(std::optional<double> x) {
    // The index is taken before the change so that both the old band and the new band can be
    // repainted.
    const std::optional<int> before = hoverIndex();
    if (!x) {
        hoverDay_.reset();
    } else {
        const QRectF plot = plotRect();
        // Without data or plot width a move changes nothing; it does not clear the hover.
        if (!hasData_ || plot.width() <= 0) return;
        const std::optional<int> index = dayAtX(*x, plot.left(), plot.width(), static_cast<int>(columns_.days.size()));
        if (!index) return;
        // Staying in the same day returns before any repaint or signal.
        if (hoverDay_ == columns_.days[static_cast<size_t>(*index)].day) return;
        hoverDay_ = columns_.days[static_cast<size_t>(*index)].day;
    }
    const std::optional<int> after = hoverIndex();
    // Clearing a hover whose day is no longer in the series changes no index, so nothing is
    // repainted or emitted.
    if (before == after) return;
    for (const auto& index : {before, after}) {
        // Each band's rectangle grows by one pixel so its antialiased edges are repainted too.
        if (index) update(bandRect(*index).toAlignedRect().adjusted(-1, -1, 1, 1));
    }
    placeTooltip();
    emit hoverDayChanged();
}

void DailyChart::mouseMoveEvent(QMouseEvent* event) {
    // Only the plot's day slots choose a day; over the axes' labels the day stays as it was.
    const QRectF plot = plotRect();
    const double y = event->position().y();
    if (y >= plot.top() && y <= plot.bottom()) pointAt(event->position().x());
}
void DailyChart::leaveEvent(QEvent*) { pointAt(std::nullopt); }
void DailyChart::resizeEvent(QResizeEvent*) { cache_ = QPixmap(); }  // the tooltip host places the tooltip

void DailyChart::placeTooltip() {
    const std::optional<int> index = hoverIndex();
    // The tooltip is hidden while no existing day is hovered or while the chart itself is hidden.
    if (!index || !isVisible()) {
        tooltipHost_.hide();
        return;
    }
    ChartTooltip* tooltip = tooltipHost_.tooltip<ChartTooltip>();
    tooltip->setContent(tooltipRows(daily_, *hoverDay_));

    // Centred over the band, standing on the plot's top edge, kept inside the chart sideways (the host
    // keeps it inside the window).
    const double w = ChartTooltip::boxWidth;
    const double h = tooltip->boxHeight();
    // The box is clamped to the chart: with a width of 600 and a centre at 590 it starts at 364,
    // and with a centre at 50 it starts at 0.
    const double left = std::max(0.0, std::min(slotCenter(*index) - w / 2, width() - w));
    // The box's bottom stands annotationGap pixels above the plot's top, so its top is often
    // negative in widget coordinates.
    tooltipHost_.show(QRectF(left, plotRect().top() - annotationGap - h, w, h));
}

void DailyChart::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    if (!hasData_) {
        p.setRenderHint(QPainter::Antialiasing);
        paintEmpty(p);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // The cache is sized in device pixels and rebuilt when it was dropped or when the size or
    // ratio no longer match.
    if (cache_.isNull() || cache_.size() != pixels) {
        cache_ = QPixmap(pixels);
        cache_.setDevicePixelRatio(ratio);
        cache_.fill(Qt::transparent);
        QPainter c(&cache_);
        c.setRenderHint(QPainter::Antialiasing);
        paintStatic(c);
    }
    const QRect area = event->rect();
    // The source rectangle is scaled by the ratio because the exposed area is in logical pixels
    // and the cache is in device pixels.
    p.drawPixmap(area, cache_, QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toRect());
    // The band is drawn over the picture, on top of that day's bars.
    if (const std::optional<int> index = hoverIndex()) p.fillRect(bandRect(*index), DS::Palette::fill());
}

void DailyChart::paintStatic(QPainter& p) const {
    const QRectF plot = plotRect();
    if (plot.width() <= 0 || plot.height() <= 0) return;
    const QFont caption = DS::Typo::caption();
    const double line = DS::lineHeight(caption);
    const QColor labelColor = DS::Palette::inkTertiary();
    auto yFor = [&](double value) { return plot.bottom() - value / scale_.top * plot.height(); };

    // Grid lines with their value labels at the trailing edge.
    for (int i = 0; i < valueLabels_.size(); ++i) {
        // Rounding and adding half a pixel puts the 1 px grid line on a single pixel row.
        const double y = std::round(yFor(scale_.values[static_cast<size_t>(i)])) + 0.5;
        p.setPen(QPen(DS::Palette::gridline(), 1));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        DS::drawLine(p, QRectF(plot.right() + valueLabelGap, y - line / 2, labelWidth_ + 1, line), caption, labelColor,
                     valueLabels_[i]);
    }

    // The bars, one segment per tool, stacked from the baseline.
    const int days = static_cast<int>(columns_.days.size());
    const BarGeometry g = barGeometry(days, plot.width());
    for (int i = 0; i < days; ++i) {
        const double center = plot.left() + (i + 0.5) * g.slot;
        for (const Segment& s : columns_.days[static_cast<size_t>(i)].segments) {
            // Segments with no height are skipped, including those whose value was clamped to
            // zero.
            if (!(s.upper > s.lower)) continue;
            const QRectF bar(center - g.bar / 2, yFor(s.upper), g.bar, yFor(s.lower) - yFor(s.upper));
            // The radius is capped at half of the bar's width and half of its height, so thin or
            // short segments still draw.
            DS::fillRounded(p, bar, std::min({barRadius, bar.width() / 2, bar.height() / 2}), DS::Palette::agent(s.agent));
        }
    }

    // Day labels, centred under their day's slot and kept inside the widget.
    const double labelTop = plot.bottom() + dayLabelGap;
    for (int index : dayTicks(days)) {
        const QString label = dayLabel(columns_.days[static_cast<size_t>(index)].day);
        const double w = std::ceil(DS::textWidth(caption, label));
        // The upper bound is kept at zero or above, so a label wider than the widget does not give
        // clamp an inverted range.
        const double left = std::clamp(plot.left() + (index + 0.5) * g.slot - w / 2, 0.0, std::max(0.0, width() - w));
        DS::drawLine(p, QRectF(left, labelTop, w + 1, line), caption, labelColor, label);
    }
}

void DailyChart::paintEmpty(QPainter& p) const {
    const QFont titleFont = DS::Typo::sectionTitle();
    const QFont bodyFont = DS::Typo::body();
    const double titleLine = DS::lineHeight(titleFont);
    const double bodyLine = DS::lineHeight(bodyFont);
    // The stack is the symbol, a 10 px gap, the title, a 4 px gap and the body; y starts where the
    // stack is centred vertically.
    const double total = emptySymbol + 10 + titleLine + 4 + bodyLine;
    double y = (height() - total) / 2;
    DS::Symbol::paint(p, QRectF(0, y, width(), emptySymbol), emptySymbol, QStringLiteral("chart.bar"), DS::Palette::inkTertiary());
    y += emptySymbol + 10;
    DS::drawLine(p, QRectF(0, y, width(), titleLine), titleFont, DS::Palette::ink(), QStringLiteral("这段时间没有用量"), Qt::AlignHCenter);
    y += titleLine + 4;
    DS::drawLine(p, QRectF(0, y, width(), bodyLine), bodyFont, DS::Palette::inkSecondary(), emptyDescription(), Qt::AlignHCenter);
}

}  // namespace tolvane
