#pragma once
// The alerts page's settings card "提醒规则": the preset choice with its description, the five rules on
// unusual consumption, the two quota windows and the notification control. It keeps no copy of the
// rules: every control reads the model and writes a whole new value through it, and the card follows
// every change of the rules or of the notification state.
#include <functional>
#include <vector>

#include "TolvaneApp/design/Binding.hpp"
#include "TolvaneApp/design/DSCard.hpp"
#include "TolvaneApp/pages/alerts/RuleEditorRules.hpp"

namespace tolvane {

class AppModel;
class NotificationSection;
class QuotaSection;
class RuleRow;
class WrapText;
namespace DS {
class DSSegmented;
class DSStepper;
class ToggleSwitch;
}  // namespace DS

class RulesCard : public DS::DSCard {
    Q_OBJECT
public:
    RulesCard(AppModel& model, DS::Binding<bool> testSent, QWidget* parent = nullptr);
    /// Re-reads everything the card shows.
    void refresh();

    QString trailingText() const { return trailing_; }
    DS::DSSegmented* presetChoice() const { return presets_; }
    WrapText* presetDescription() const { return description_; }
    /// The note that the saved settings could not be read; hidden while they are in use.
    WrapText* failureNote() const { return failure_; }
    RuleRow* ruleRow(RuleEditorRules::Rule rule) const;
    DS::ToggleSwitch* ruleSwitch(RuleEditorRules::Rule rule) const;
    DS::DSStepper* ruleStepper(RuleEditorRules::Rule rule) const;
    QuotaSection* quotaSection(QuotaWindowKind kind) const;
    NotificationSection* notificationSection() const { return notifications_; }

private:
    struct RuleControls {
        RuleRow* row;
        DS::ToggleSwitch* toggle;
        DS::DSStepper* stepper;
    };

    AppModel& model_;
    QString trailing_;
    DS::DSSegmented* presets_ = nullptr;
    WrapText* description_ = nullptr;
    WrapText* failure_ = nullptr;
    std::vector<RuleControls> rules_;
    QuotaSection* fiveHour_ = nullptr;
    QuotaSection* weekly_ = nullptr;
    NotificationSection* notifications_ = nullptr;
};

}  // namespace tolvane
