#pragma once
// Hosts a chart's floating tooltip. The tooltip is a child of the chart's window, so that it stands over
// the chart's neighbours and may reach outside the chart; it is made when first needed, made again once
// the chart has moved to another window, and deleted with its host. Whenever the chart resizes or shows,
// or it or one of its ancestors moves or resizes, the host calls the chart's `place`, which shows the
// tooltip where the chart's own rules put it or hides it; when the chart hides, so does the tooltip. When
// the chart moves inside its window while its tooltip shows (a page scrolled with the wheel carries it
// away under a pointer that stays still), the host calls the chart's `leave` instead, as if the pointer
// had left the chart: what the tooltip describes is no longer under the pointer. The chart holds its host
// as a member.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRectF>

#include <functional>

#include "TolvaneApp/design/TooltipFrame.hpp"

namespace tolvane::DS {

class TooltipHost : public QObject {
public:
    TooltipHost(QWidget* chart, std::function<void()> place, std::function<void()> leave);
    ~TooltipHost() override;

    /// The tooltip in the chart's window, made there when there is none yet.
    template <class Tooltip>
    Tooltip* tooltip() {
        return static_cast<Tooltip*>(tooltipIn([](QWidget* window) -> TooltipFrame* { return new Tooltip(window); }));
    }
    /// The tooltip as it stands; none before it was first needed.
    TooltipFrame* current() const { return tooltip_.data(); }
    /// Shows the tooltip (made by `tooltip()`) with its box at `box` (the chart's coordinates), moved inside
    /// the window where it would leave it, above the window's other children.
    void show(QRectF box);
    void hide();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TooltipFrame* tooltipIn(TooltipFrame* (*make)(QWidget* window));

    QWidget* chart_;
    std::function<void()> place_;
    std::function<void()> leave_;
    QPointer<TooltipFrame> tooltip_;
    QPoint shownAt_;  // the chart's place in its window when the tooltip was last shown
};

}  // namespace tolvane::DS
