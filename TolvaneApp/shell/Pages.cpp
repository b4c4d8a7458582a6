/*
 * Builds the contents of the page area. makePage maps each Section to a new view bound to the
 * shared AppModel. FailureView replaces the pages when the model could not start. Its model
 * constructor delegates to the message constructor for the layout and then, only when the ledger
 * is damaged, inserts a rebuild button. That button is enabled only while the model is not
 * indexing, and a click asks for confirmation before calling rescan(true).
 */
#include "TolvaneApp/shell/Pages.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "TolvaneApp/design/DSButton.hpp"
#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Typography.hpp"
#include "TolvaneApp/design/SymbolView.hpp"
#include "TolvaneApp/design/TextViews.hpp"
#include "TolvaneApp/pages/accounts/AccountsView.hpp"
#include "TolvaneApp/pages/alerts/AlertsView.hpp"
#include "TolvaneApp/pages/tables/BreakdownView.hpp"
#include "TolvaneApp/pages/frame/ConfirmDialog.hpp"
#include "TolvaneApp/pages/overview/OverviewView.hpp"
#include "TolvaneApp/pages/tables/SessionsView.hpp"
#include "TolvaneApp/pages/settings/SettingsView.hpp"
#include "TolvaneApp/shell/ShellRules.hpp"

namespace tolvane {

using DS::Palette::Token;

QWidget* makePage(AppModel& model, Section section, QWidget* parent) {
    switch (section) {
        case Section::overview: return new OverviewView(model, parent);
        case Section::models: return new BreakdownView(model, BreakdownKind::model, parent);
        case Section::projects: return new BreakdownView(model, BreakdownKind::project, parent);
        case Section::sessions: return new SessionsView(model, parent);
        case Section::alerts: return new AlertsView(model, parent);
        case Section::settings: return new SettingsView(model, parent);
        case Section::accounts: return new AccountsView(model, parent);
    }
    // With no default case, a Section value left out of the switch can still be flagged by the
    // compiler's switch warnings; any value outside the listed enumerators falls back to the
    // overview page.
    return new OverviewView(model, parent);
}

FailureView::FailureView(const QString& message, QWidget* parent) : QWidget(parent), message_(message) {
    setObjectName(QStringLiteral("failure"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(40, 40, 40, 40);
    v->setSpacing(10);
    // The stretches before and after the content centre the block vertically; the model
    // constructor relies on this trailing stretch being the layout's last item.
    v->addStretch(1);
    QFont big = DS::Icon::large();
    big.setPixelSize(40);
    v->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"), big, Token::inkSecondary, this), 0, Qt::AlignHCenter);
    auto* title = new TextLine(QStringLiteral("无法启动"), DS::Typo::sectionTitle(), Token::ink, this);
    v->addWidget(title, 0, Qt::AlignHCenter);
    // The message (a path may be long) wraps within 420 px, centred as one block; a row of its own
    // gives the text the width its height is computed for.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* text = new WrapText(message, DS::Typo::body(), Token::inkSecondary, 0, this);
    // The width is the message's single-line width capped at 420, rounded up. A 300.4 px message
    // gets 301 px and stays on one line, while a 900 px one gets 420 and wraps. Rounding up keeps
    // the fixed width from falling below the measured width.
    text->setFixedWidth(static_cast<int>(std::ceil(std::min(420.0, DS::textWidth(DS::Typo::body(), message)))));
    row->addWidget(text);
    row->addStretch(1);
    v->addLayout(row);
    v->addStretch(1);
}

FailureView::FailureView(AppModel& model, QWidget* parent)
    : FailureView(QString::fromStdString(model.fatalError().value_or("")), parent) {
    // Only a damaged ledger gets the button; otherwise rebuild_ stays null and rebuildButton()
    // returns null.
    if (!model.ledgerDamaged()) return;
    auto* button = new DS::DSButton(QStringLiteral("重建索引…"), DS::ButtonKind::danger, DS::ButtonSize::small, this);
    button->setObjectName(QStringLiteral("rebuild"));
    rebuild_ = button;
    // The cast holds because the delegated constructor installed a QVBoxLayout on this widget.
    auto* v = static_cast<QVBoxLayout*>(layout());
    // Under the message, before the stretch that centres the block.
    v->insertSpacing(v->count() - 1, 6);
    v->insertWidget(v->count() - 1, button, 0, Qt::AlignHCenter);
    // The connection uses the button as its context, so it ends when the button is destroyed.
    // Calling follow once sets the initial state instead of waiting for the next indexingChanged.
    const auto follow = [button, &model] { button->setEnabled(!model.indexing()); };
    connect(&model, &AppModel::indexingChanged, button, follow);
    follow();
    connect(button, &QAbstractButton::clicked, this, [this, &model] { askRebuild(model); });
}

void FailureView::askRebuild(AppModel& model) {
    auto* dialog = new ConfirmDialog(QStringLiteral("重建索引？"), QString::fromUtf8(rebuildMessage),
                                     QStringLiteral("重建"), true, this);
    dialog->setObjectName(QStringLiteral("confirm-rebuild"));
    // rescan(true) is the rebuild request; the panel's scan button uses rescan(false) for an
    // ordinary scan.
    connect(dialog, &ConfirmDialog::confirmed, &model, [&model] { model.rescan(true); });
    dialog->open();
}

}  // namespace tolvane
