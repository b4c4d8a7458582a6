#pragma once
// The daily chart's tooltip for one day: the day, one row per tool with tokens (colour square, name,
// cost, tokens), a divider and the day's total, on a raised overlay box 236 px wide. It floats over the
// window (a child of the top-level widget, above its siblings) and never takes the pointer's events.
#include "TolvaneApp/design/TooltipFrame.hpp"

#include "TolvaneApp/pages/overview/DailyChartRules.hpp"

namespace tolvane {

class ChartTooltip : public DS::TooltipFrame {
    Q_OBJECT
public:
    static constexpr double boxWidth = 236;
    static constexpr double padding = 12;
    static constexpr double cornerRadius = 10;
    static constexpr double spacing = 5;

    explicit ChartTooltip(QWidget* parent);

    void setContent(DailyChartRules::Tooltip content);
    const DailyChartRules::Tooltip& content() const { return content_; }
    /// Height of the box for the current content.
    double boxHeight() const;
    /// The box in the parent's coordinates.
    QRectF box() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DailyChartRules::Tooltip content_;
};

}  // namespace tolvane
