#pragma once
// The "提醒方式" part of the rules card: the "系统通知" row, whose explanation and button follow the
// permission state the model tracks, and the hint about do-not-disturb once notifications are allowed.
#include <QWidget>

#include "TolvaneApp/design/Binding.hpp"
#include "TolvaneApp/pages/alerts/NotificationRules.hpp"

namespace tolvane {

class AppModel;
class RuleRow;
namespace DS {
class DSButton;
class ToggleSwitch;
}  // namespace DS

/// The hint box: a moon, four texts on do-not-disturb and "通知设置", on a fill of radius 10.
class FocusHint : public QWidget {
    Q_OBJECT
public:
    explicit FocusHint(AppModel& model, QWidget* parent = nullptr);
    /// "通知设置": shown only when the desktop has a settings program to open.
    DS::DSButton* settingsButton() const { return settingsButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DS::DSButton* settingsButton_ = nullptr;
};

class NotificationSection : public QWidget {
    Q_OBJECT
public:
    /// `testSent` is the page's flag that a test notification was sent.
    NotificationSection(AppModel& model, DS::Binding<bool> testSent, QWidget* parent = nullptr);
    /// Re-reads the rules, the permission state and the flag.
    void refresh();

    NotificationRules::Inputs inputs() const;
    RuleRow* row() const { return row_; }
    DS::ToggleSwitch* toggle() const { return toggle_; }
    /// The row's button; hidden when the state has none.
    DS::DSButton* button() const { return button_; }
    /// The hint's indented holder; hidden unless the hint shows.
    QWidget* focusHint() const { return hintHolder_; }
    FocusHint* hint() const { return hint_; }

private:
    void press();

    AppModel& model_;
    DS::Binding<bool> testSent_;
    RuleRow* row_ = nullptr;
    DS::ToggleSwitch* toggle_ = nullptr;
    DS::DSButton* button_ = nullptr;
    QWidget* hintHolder_ = nullptr;
    FocusHint* hint_ = nullptr;
};

}  // namespace tolvane
