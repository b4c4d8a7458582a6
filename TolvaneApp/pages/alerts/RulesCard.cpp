/*
 * Builds the card top to bottom: the failure note, the preset choice with its description, one row
 * per rule, the two quota sections and the notification section. Every binding reads
 * model_.rules() when it is asked and writes by handing a whole new AlertRules to model_.setRules.
 * Four model signals lead to refresh, which pushes the current texts and states into each control.
 * The constructor calls refresh once so that the first paint matches the model. rules_ is filled
 * in allRules order, and both refresh and the accessors depend on that order.
 */
#include "TolvaneApp/pages/alerts/RulesCard.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "TolvaneApp/design/ChoiceBinding.hpp"
#include "TolvaneApp/design/DSStepper.hpp"
#include "TolvaneApp/design/TextMarks.hpp"
#include "TolvaneApp/design/TextViews.hpp"
#include "TolvaneApp/design/ToggleSwitch.hpp"
#include "TolvaneApp/design/Typography.hpp"
#include "TolvaneApp/model/AppModel.hpp"
#include "TolvaneApp/pages/alerts/NotificationSection.hpp"
#include "TolvaneApp/pages/accounts/QuotaSection.hpp"
#include "TolvaneApp/pages/alerts/RuleRow.hpp"

namespace tolvane {

namespace R = RuleEditorRules;
using Rule = R::Rule;
using Preset = AlertRules::Preset;

namespace {
constexpr double cardPadding = 20;
constexpr int dividerIndent = 48;
}  // namespace

RulesCard::RulesCard(AppModel& model, DS::Binding<bool> testSent, QWidget* parent)
    : DS::DSCard(QStringLiteral("提醒规则"), std::nullopt, cardPadding, parent), model_(model) {
    setObjectName(QStringLiteral("rulesCard"));
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);

    // The note starts empty. Refresh fills it and shows it only while savedRulesFailure returns a
    // text.
    failure_ = new WrapText(QString(), DS::Typo::caption(), DS::Palette::Token::warningText, 0, content);
    failure_->setObjectName(QStringLiteral("rulesFailure"));
    v->addWidget(failure_);

    // The preset choice and its description.
    auto* presetRow = new QHBoxLayout;
    presetRow->setSpacing(12);
    // The choice reads the rules' preset, which is an optional. A choice without a preset writes
    // nothing. A real preset replaces the rules through choosePreset, which keeps the current
    // system-notification choice.
    presets_ = DS::makeSegmented<std::optional<Preset>>(
        R::presetOptions(),
        {[this] { return model_.rules().preset(); },
         [this](std::optional<Preset> p) {
             if (p) model_.setRules(R::choosePreset(model_.rules(), *p));
         }},
        false, content);
    description_ = new WrapText(QString(), DS::Typo::caption(), DS::Palette::Token::inkSecondary, 0, content);
    presetRow->addWidget(presets_, 0, Qt::AlignVCenter);
    presetRow->addWidget(description_, 1, Qt::AlignVCenter);
    v->addLayout(presetRow);

    v->addWidget(new DS::DSDivider(content));
    v->addWidget(new DS::SectionLabel(QStringLiteral("异常消耗"), content));
    for (Rule rule : R::allRules) {
        const R::StepperRange range = R::ruleRange(rule);
        // Each switch and stepper captures its rule by value. Every read and write goes through
        // the model, so the controls never hold stale rules.
        auto* toggle = new DS::ToggleSwitch({[this, rule] { return R::ruleOn(rule, model_.rules()); },
                                             [this, rule](bool on) { model_.setRules(R::withRuleOn(rule, model_.rules(), on)); }},
                                            R::ruleTitle(rule), content);
        auto* stepper = new DS::DSStepper(
            {[this, rule] { return R::ruleValue(rule, model_.rules()); },
             [this, rule](double value) { model_.setRules(R::withRuleValue(rule, model_.rules(), value)); }},
            range.lower, range.upper, range.step, [rule](double value) { return R::ruleValueText(rule, value); }, false,
            content);
        // The detail starts empty because it quotes values from the current rules; refresh fills
        // it.
        auto* row = new RuleRow(R::ruleTitle(rule), QString(), toggle, false, stepper, content);
        // Pushed in allRules order, so index i holds the controls of allRules[i].
        rules_.push_back({row, toggle, stepper});
        v->addWidget(row);
    }

    v->addWidget(new DS::DSDivider(content));
    v->addWidget(new DS::SectionLabel(QStringLiteral("额度"), content));
    fiveHour_ = new QuotaSection(model_, QuotaWindowKind::fiveHour, content);
    v->addWidget(fiveHour_);
    auto* indented = new QHBoxLayout;
    // The divider between the two quota windows starts 48 in from the card's left edge.
    indented->setContentsMargins(dividerIndent, 0, 0, 0);
    indented->addWidget(new DS::DSDivider(content));
    v->addLayout(indented);
    weekly_ = new QuotaSection(model_, QuotaWindowKind::weekly, content);
    v->addWidget(weekly_);

    v->addWidget(new DS::DSDivider(content));
    v->addWidget(new DS::SectionLabel(QStringLiteral("提醒方式"), content));
    notifications_ = new NotificationSection(model_, std::move(testSent), content);
    v->addWidget(notifications_);
    setContent(content);

    // Changes to the rules, to the saved-rules failure and to the notification state all lead to
    // one full refresh.
    connect(&model_, &AppModel::rulesChanged, this, &RulesCard::refresh);
    connect(&model_, &AppModel::rulesFailureChanged, this, &RulesCard::refresh);
    connect(&model_, &AppModel::notificationStatusChanged, this, &RulesCard::refresh);
    connect(&model_, &AppModel::notificationListedChanged, this, &RulesCard::refresh);
    refresh();
}

void RulesCard::refresh() {
    const AlertRules& rules = model_.rules();
    trailing_ = R::presetTrailing(rules);
    // The text is kept in trailing_ so that trailingText() can return what the header shows.
    setTrailing(trailing_);
    presets_->refresh();
    description_->setText(R::presetDescription(rules));
    const std::optional<QString> failure = R::savedRulesFailure(model_.rulesFailure());
    failure_->setText(failure.value_or(QString()));
    failure_->setVisible(failure.has_value());
    // rules_[i] pairs with allRules[i] because both follow the same order.
    for (size_t i = 0; i < rules_.size(); ++i) {
        const Rule rule = R::allRules[i];
        rules_[i].row->setDetail(R::ruleDetail(rule, rules));
        rules_[i].toggle->refresh();
        // A stepper is disabled while its rule's switch is off; for the reminder, that is while
        // its minutes are 0.
        rules_[i].stepper->setDisabled(R::ruleStepperDisabled(rule, rules));
    }
    fiveHour_->refresh();
    weekly_->refresh();
    notifications_->refresh();
}

// The enumerators are declared in allRules order, spike through reminder, so each one cast to a
// number is that rule's index in rules_, from 0 to 4.
RuleRow* RulesCard::ruleRow(Rule rule) const { return rules_[static_cast<size_t>(rule)].row; }
DS::ToggleSwitch* RulesCard::ruleSwitch(Rule rule) const { return rules_[static_cast<size_t>(rule)].toggle; }
DS::DSStepper* RulesCard::ruleStepper(Rule rule) const { return rules_[static_cast<size_t>(rule)].stepper; }
QuotaSection* RulesCard::quotaSection(QuotaWindowKind kind) const {
    // Any kind other than fiveHour returns the weekly section.
    return kind == QuotaWindowKind::fiveHour ? fiveHour_ : weekly_;
}

}  // namespace tolvane
