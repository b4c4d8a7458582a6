#pragma once
// Two on/off controls for one tool: the filter bar's chip (colour dot and name in a capsule) and the
// chart legend's entry (colour square, name and a value).
#include <QAbstractButton>

#include <functional>

#include "TolvaneApp/design/Binding.hpp"
#include "TolvaneCore/records/UsageRecords.hpp"

namespace tolvane::DS {

/// Each click writes the negation of the bound value, without animation.
class AgentChip : public QAbstractButton {
    Q_OBJECT
public:
    AgentChip(Agent agent, Binding<bool> isOn, QWidget* parent = nullptr);
    bool isOn() const { return isOn_.get && isOn_.get(); }
    /// Re-reads the bound value (call after it changed elsewhere).
    void refresh();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    Agent agent_;
    Binding<bool> isOn_;
};

/// Each click calls `toggle`; the caller flips what `setOn` shows.
class LegendToggle : public QAbstractButton {
    Q_OBJECT
public:
    LegendToggle(Agent agent, QString value, bool isOn, std::function<void()> toggle, QWidget* parent = nullptr);
    void setOn(bool on);
    void setValue(QString value);
    bool isOn() const { return on_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void describe();

    Agent agent_;
    QString value_;
    bool on_;
    std::function<void()> toggle_;
};

}  // namespace tolvane::DS
