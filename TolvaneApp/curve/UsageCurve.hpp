#pragma once
// The live usage curve: one stacked area per tool over the window's explicit time domain, a value axis
// with grid lines, time ticks, and a hover rule whose tooltip breaks the bucket under the pointer down
// by tool. It draws only the `CurveData` it is given, so fixtures render it without an app model.
#include <QWidget>

#include <optional>

#include "TolvaneApp/curve/CurveRules.hpp"
#include "TolvaneApp/design/TooltipHost.hpp"

namespace tolvane {

class UsageCurve : public QWidget {
    Q_OBJECT
public:
    UsageCurve(CurveData data, double height, QWidget* parent = nullptr);

    /// A new curve; the hovered bucket stays until the pointer moves or leaves.
    void setData(CurveData data);
    const CurveData& data() const { return data_; }
    /// Start of the bucket under the pointer; none while the pointer is elsewhere.
    std::optional<double> hover() const { return hover_; }
    /// Moves the hover to the pointer at `x` (widget pixels), as a pointer movement does; none clears it.
    void pointAt(std::optional<double> x);

    /// The plot area inside the widget (left of it the value labels, below it the time axis).
    QRectF plotRect() const;
    /// The widget's x for a moment of the window.
    double xFor(double date) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void placeTooltip();
    double xIn(const QRectF& plot, double date) const;

    CurveData data_;
    double height_;
    Curve::Stack stack_;
    DS::NiceScale scale_;
    std::vector<QString> valueLabels_;  // one per scale value
    double labelWidth_ = 0;             // the widest of them
    std::optional<double> hover_;
    DS::TooltipHost tooltipHost_{this, [this] { placeTooltip(); }, [this] { pointAt(std::nullopt); }};
};

}  // namespace tolvane
