/*
 * Builds the "系统通知" row (toggle plus one button) and the indented do-not-disturb hint below it,
 * and keeps them in step with the model. inputs() collects the sandbox root, permission status,
 * listing, the notifier's last error and flags, and the page's testSent binding into
 * NotificationRules::Inputs. refresh() and press() both pass these to the same pure rules, so what
 * the button shows and what it does come from one decision. FocusHint only paints its rounded fill
 * and forwards "通知设置" to the notifier.
 */
#include "TolvaneApp/pages/alerts/NotificationSection.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "TolvaneApp/design/DSButton.hpp"
#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/SymbolView.hpp"
#include "TolvaneApp/design/TextViews.hpp"
#include "TolvaneApp/design/ToggleSwitch.hpp"
#include "TolvaneApp/design/Typography.hpp"
#include "TolvaneApp/model/AppModel.hpp"
#include "TolvaneApp/pages/alerts/RuleRow.hpp"
#include "TolvaneCore/base/Brand.hpp"

namespace tolvane {

using DS::Palette::Token;

namespace {
// hintIndent is the hint's left offset inside its holder; hintPadding is the margin on each side
// inside the hint.
constexpr int hintIndent = 48, hintPadding = 12;
constexpr double hintRadius = 10;
}  // namespace

FocusHint::FocusHint(AppModel& model, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("focusHint"));
    const QString brand = QString::fromUtf8(Brand::name.data(), static_cast<qsizetype>(Brand::name.size()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(hintPadding, hintPadding, hintPadding, hintPadding);
    row->setSpacing(10);
    auto* moonBox = new QVBoxLayout;
    // The 1px top margin and the trailing stretch keep the moon level with the first line when the
    // texts wrap.
    moonBox->setContentsMargins(0, 1, 0, 0);
    moonBox->addWidget(new SymbolView(QStringLiteral("moon.fill"), DS::Icon::regular(), Token::inkSecondary, this));
    moonBox->addStretch(1);
    row->addLayout(moonBox);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    column->addWidget(new TextLine(QStringLiteral("勿扰模式开着时，预警不会弹出"), DS::Typo::bodyMedium(), Token::ink, this));
    column->addWidget(new WrapText(QStringLiteral("通知仍会送达，只是悄悄放进通知列表（在桌面顶栏的时钟或托盘的通知图标里能看到）。想让预警照常弹出，二选一："),
                                   DS::Typo::caption(), Token::inkSecondary, 0, this));
    column->addWidget(new WrapText(QStringLiteral("1. 临时关闭：在桌面的通知列表或快捷设置里把勿扰模式关掉。"), DS::Typo::caption(),
                                   Token::inkSecondary, 0, this));
    column->addWidget(new WrapText(QStringLiteral("2. 长期放行：在桌面的通知设置里找到 ") + brand +
                                       QStringLiteral("，允许它在勿扰模式下照常弹出（不是每个桌面都有这一项）。"),
                                   DS::Typo::caption(), Token::inkSecondary, 0, this));
    row->addLayout(column, 1);

    settingsButton_ = new DS::DSButton(QStringLiteral("通知设置"), DS::ButtonKind::secondary, DS::ButtonSize::small, this);
    settingsButton_->setObjectName(QStringLiteral("focusSettings"));
    // The model is captured by reference, so it must outlive the hint; without a notifier the
    // click does nothing.
    connect(settingsButton_, &QAbstractButton::clicked, this, [&model] {
        if (model.notifier()) model.notifier()->openFocusSettings();
    });
    auto* buttonBox = new QVBoxLayout;
    buttonBox->addWidget(settingsButton_);
    buttonBox->addStretch(1);
    row->addLayout(buttonBox);
    DS::followAppearance(this);
}

void FocusHint::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    DS::fillRounded(p, QRectF(rect()), hintRadius, DS::Palette::fill());
}

NotificationSection::NotificationSection(AppModel& model, DS::Binding<bool> testSent, QWidget* parent)
    : QWidget(parent), model_(model), testSent_(std::move(testSent)) {
    setObjectName(QStringLiteral("notifications"));
    // The toggle reads the rules on each refresh; a change copies the whole rules and alters only
    // systemNotifications, so every other rule is kept.
    toggle_ = new DS::ToggleSwitch({[this] { return model_.rules().systemNotifications; },
                                    [this](bool on) {
                                        AlertRules next = model_.rules();
                                        next.systemNotifications = on;
                                        model_.setRules(next);
                                    }},
                                   QStringLiteral("系统通知"), this);
    button_ = new DS::DSButton(QString(), DS::ButtonKind::secondary, DS::ButtonSize::small, this);
    connect(button_, &QAbstractButton::clicked, this, &NotificationSection::press);
    row_ = new RuleRow(QStringLiteral("系统通知"), QString(), toggle_, false, button_, this);

    hintHolder_ = new QWidget(this);
    auto* indent = new QHBoxLayout(hintHolder_);
    indent->setContentsMargins(hintIndent, 0, 0, 0);
    // The hint sits inside the holder, so hiding the holder also removes the indent's space.
    hint_ = new FocusHint(model_, hintHolder_);
    indent->addWidget(hint_);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(row_);
    v->addWidget(hintHolder_);
    // The first refresh sets the detail, button and hint before the section is shown.
    refresh();
}

NotificationRules::Inputs NotificationSection::inputs() const {
    NotificationRules::Inputs in;
    in.sandbox = model_.launchOptions().sandboxRoot.has_value();
    in.status = model_.notificationStatus();
    in.listed = model_.notificationListed();
    in.lastError = model_.notifier() ? model_.notifier()->lastError() : std::nullopt;
    // An empty getter counts as "not sent".
    in.testSent = testSent_.get && testSent_.get();
    in.switchOn = model_.rules().systemNotifications;
    // Without a notifier the app counts as installed, so an unavailable status shows the no-answer
    // text rather than the not-installed one.
    in.installed = !model_.notifier() || model_.notifier()->installed();
    in.settingsProgram = model_.notifier() && model_.notifier()->hasSettingsProgram();
    return in;
}

void NotificationSection::refresh() {
    const NotificationRules::Inputs in = inputs();
    row_->setDetail(NotificationRules::detail(in));
    toggle_->refresh();
    const auto button = NotificationRules::control(in);
    // The button is hidden whenever no control applies (sandbox or unavailable); its old text and
    // kind are left as they were.
    button_->setVisible(button.has_value());
    if (button) {
        button_->setText(button->title);
        button_->setKind(button->kind);
        button_->setEnabled(button->enabled);
        // The title's length changes the size hint, so the layout is told to recompute.
        button_->updateGeometry();
    }
    hintHolder_->setVisible(NotificationRules::showsFocusHint(in));
    hint_->settingsButton()->setVisible(NotificationRules::showsSettingsButton(in));
}

void NotificationSection::press() {
    const auto button = NotificationRules::control(inputs());
    // The button is recomputed from current inputs rather than taken from what is displayed; a
    // missing or disabled one, for example with the switch off, does nothing.
    if (!button || !button->enabled) return;
    switch (button->action) {
        case NotificationRules::Action::requestPermission: model_.requestNotificationPermission(); break;
        case NotificationRules::Action::openSettings:
            if (model_.notifier()) model_.notifier()->openSettings();
            break;
        case NotificationRules::Action::recheck: model_.refreshNotificationStatus(); break;
        case NotificationRules::Action::postTest:
            if (model_.notifier()) model_.notifier()->postTest();
            // Setting the flag makes the next refresh show the sent state, e.g. the button reads
            // "再发一条".
            if (testSent_.set) testSent_.set(true);
            break;
    }
    // Refreshing right away shows any state this action changed, such as the test flag.
    refresh();
}

}  // namespace tolvane
