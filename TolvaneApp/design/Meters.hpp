#pragma once
// Small display views: a quota window's meter, a sparkline of a short series, a tool's monogram tile and
// its colour dot. They take the values their caller passes and hold no state.
#include <QColor>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "TolvaneCore/records/UsageRecords.hpp"

class QPainter;

namespace tolvane::DS {

/// Label, warning triangle from 90 %, reset time (unless compact) and percentage over a 5 px bar whose
/// colour turns from good to warning to critical. `relativeTime` writes the reset moment relative to now
/// (the app's display formatting); it is called at paint time.
class QuotaMeter : public QWidget {
    Q_OBJECT
public:
    QuotaMeter(QuotaWindow window, bool compact, std::function<QString(double)> relativeTime,
               QWidget* parent = nullptr);
    void setWindow(QuotaWindow window);
    /// Width of the filled bar at the current width.
    double fillWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QuotaWindow window_;
    bool compact_;
    std::function<QString(double)> relativeTime_;
};

/// Bars 5 wide, spacing 3, bottom-aligned in a frame 22 high; the last bar emphasised.
class Sparkline : public QWidget {
    Q_OBJECT
public:
    Sparkline(std::vector<double> values, QColor color, QWidget* parent = nullptr);
    void setValues(std::vector<double> values);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> values_;
    QColor color_;
};

/// The tool's monogram in its colour on its pale tint.
class AgentGlyph : public QWidget {
    Q_OBJECT
public:
    AgentGlyph(Agent agent, double size, QWidget* parent = nullptr);
    /// Draws the whole tile at this opacity (1: opaque), as a dimmed tool is shown.
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Agent agent_;
    double size_;
    double opacity_ = 1;
};

/// Paints the tool's colour dot: `dot` (a square) filled in the tool's colour with the dots' corner radius.
void paintAgentDot(QPainter& painter, const QRectF& dot, Agent agent);

/// A small rounded square in the tool's colour.
class AgentDot : public QWidget {
    Q_OBJECT
public:
    AgentDot(Agent agent, double size, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Agent agent_;
    double size_;
};

}  // namespace tolvane::DS
