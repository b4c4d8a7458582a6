#pragma once
// The four rows of one quota window in the rules card: the window's switch, the threshold chips, the
// repeated reminder (switch, level and interval steppers) and the early warning by pace. Rows two to four
// are dimmed while the window is off. Every press writes the whole rules through the model.
#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <vector>

#include "TolvaneCore/alerts/AlertKinds.hpp"

namespace tolvane {

class AppModel;
class RuleRow;
namespace DS {
class DSStepper;
class ToggleSwitch;
}  // namespace DS

/// One percentage as a capsule: action colours when selected, fill and inkSecondary when not.
class ThresholdChip : public QAbstractButton {
    Q_OBJECT
public:
    ThresholdChip(int64_t percent, std::function<bool()> selected, QWidget* parent = nullptr);
    int64_t percent() const { return percent_; }
    bool isSelected() const { return selected_(); }
    void refresh();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    int64_t percent_;
    std::function<bool()> selected_;
};

class QuotaSection : public QWidget {
    Q_OBJECT
public:
    QuotaSection(AppModel& model, QuotaWindowKind kind, QWidget* parent = nullptr);
    /// Re-reads the window's rule from the model.
    void refresh();

    const std::vector<RuleRow*>& rows() const { return rows_; }
    const std::vector<ThresholdChip*>& chips() const { return chips_; }
    DS::ToggleSwitch* repeatSwitch() const { return repeat_; }
    DS::DSStepper* levelStepper() const { return level_; }
    DS::DSStepper* intervalStepper() const { return interval_; }

private:
    AppModel& model_;
    QuotaWindowKind kind_;
    std::vector<RuleRow*> rows_;
    std::vector<ThresholdChip*> chips_;
    std::vector<DS::ToggleSwitch*> switches_;
    DS::ToggleSwitch* repeat_ = nullptr;
    DS::DSStepper* level_ = nullptr;
    DS::DSStepper* interval_ = nullptr;
};

}  // namespace tolvane
