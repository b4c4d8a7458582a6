#pragma once
// The usage curve's tooltip for one bucket: the bucket's time span, one row per tool, a divider, the
// total and the equivalent cost, on a raised overlay box 208 px wide. It floats over the window (a child
// of the top-level widget, above its siblings) and never takes the pointer's events.
#include "TolvaneApp/design/TooltipFrame.hpp"

#include "TolvaneApp/curve/CurveRules.hpp"

namespace tolvane {

class CurveTooltip : public DS::TooltipFrame {
    Q_OBJECT
public:
    static constexpr double boxWidth = 208;
    static constexpr double padding = 10;
    static constexpr double cornerRadius = 10;
    static constexpr double spacing = 4;

    explicit CurveTooltip(QWidget* parent);

    void setContent(Curve::Tooltip content);
    const Curve::Tooltip& content() const { return content_; }
    /// Height of the box for the current content.
    double boxHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Curve::Tooltip content_;
};

}  // namespace tolvane
