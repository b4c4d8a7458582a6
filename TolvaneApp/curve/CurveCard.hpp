#pragma once
// The live usage curve card: a header with the title, the bucket length and the range selector; the
// chart, or "这段时间没有用量" when the window holds no tokens; a legend of the tools present; a footer
// with the peak bucket and the window's total. It has no background of its own: the tray panel shows it
// bare with a chart 118 px high, the alerts page inside a DSCard with 170.
#include <QPointer>
#include <QWidget>

#include <functional>

#include "TolvaneApp/curve/UsageCurve.hpp"
#include "TolvaneApp/design/Binding.hpp"

namespace tolvane {

class AppModel;
namespace DS {
class DSSegmented;
}

class CurveCard : public QWidget {
    Q_OBJECT
public:
    /// Shows `model.curve()` and binds the selector to `model.curveRange`; follows the model's changes.
    CurveCard(AppModel& model, double height, QWidget* parent = nullptr);
    /// Shows what `curve` gives, with the selector bound to `range`; call `refresh()` after either changed.
    CurveCard(std::function<CurveData()> curve, DS::Binding<CurveRange> range, double height, QWidget* parent = nullptr);

    /// Re-reads the curve and the selected range.
    void refresh();
    /// The chart, while the window holds tokens.
    UsageCurve* chart() const { return chart_; }
    DS::DSSegmented* selector() const { return selector_; }
    /// The rows' rectangles: header, body, legend, footer.
    std::array<QRectF, 4> rows() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void place();
    double headerHeight() const;
    double textLineHeight() const;
    QSize naturalSize() const;

    std::function<CurveData()> source_;
    double height_;
    CurveData curve_;
    DS::DSSegmented* selector_ = nullptr;
    QPointer<UsageCurve> chart_;
};

}  // namespace tolvane
