#pragma once
// The overview's daily chart: one stacked bar per day (a segment per tool, claude at the bottom), grid
// lines with value labels at the trailing edge, day labels below, and a band over the day under the
// pointer whose tooltip stands above the plot, kept inside the chart sideways. Without tokens in the
// range it shows its empty state at the same height. The grid, labels and bars are painted once per
// change into a cached picture, so a hover repaints only the picture, the band and the tooltip.
#include <QPixmap>
#include <QWidget>

#include <optional>
#include <vector>

#include "TolvaneApp/design/NiceScale.hpp"
#include "TolvaneApp/design/TooltipHost.hpp"
#include "TolvaneApp/pages/overview/ChartTooltip.hpp"
#include "TolvaneApp/pages/overview/DailyChartRules.hpp"

namespace tolvane {

class DailyChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int chartHeight = 210;

    explicit DailyChart(QWidget* parent = nullptr);

    /// A new series; the hovered day stays (showing its new figures) until the pointer moves or leaves.
    void setDaily(std::vector<DayPoint> daily);
    const std::vector<DayPoint>& daily() const { return daily_; }
    void setMetric(DailyChartRules::ChartMetric metric);
    DailyChartRules::ChartMetric metric() const { return metric_; }
    /// Whether a rescan runs (the empty state's description).
    void setIndexing(bool indexing);

    bool showsEmptyState() const { return !hasData_; }
    QString emptyDescription() const;
    /// The day key under the pointer, none while the pointer is elsewhere.
    std::optional<int> hoverDay() const { return hoverDay_; }
    /// Moves the hover to the pointer at `x` (widget pixels) inside the plot's height, as a pointer
    /// movement does: a position outside the day slots leaves it as it was; none (the pointer left)
    /// clears it.
    void pointAt(std::optional<double> x);

    /// The plot area (the bars' slots) inside the widget; right of it the value labels, below it the days.
    QRectF plotRect() const;
    /// The middle of the slot of the day at `index`.
    double slotCenter(int index) const;
    /// The value axis's labels, bottom to top.
    QStringList valueLabels() const { return valueLabels_; }
    /// The tooltip while a day is hovered.
    ChartTooltip* tooltip() const { return static_cast<ChartTooltip*>(tooltipHost_.current()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void hoverDayChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void placeTooltip();
    std::optional<int> hoverIndex() const;
    QRectF bandRect(int index) const;
    void paintStatic(QPainter& p) const;
    void paintEmpty(QPainter& p) const;

    std::vector<DayPoint> daily_;
    DailyChartRules::ChartMetric metric_ = DailyChartRules::ChartMetric::cost;
    bool indexing_ = false;
    bool hasData_ = false;
    DailyChartRules::Columns columns_;
    DS::NiceScale scale_;
    QStringList valueLabels_;
    double labelWidth_ = 0;
    std::optional<int> hoverDay_;
    QPixmap cache_;  // grid, labels and bars at the current size and appearance; null when stale
    DS::TooltipHost tooltipHost_{this, [this] { placeTooltip(); }, [this] { pointAt(std::nullopt); }};
};

}  // namespace tolvane
