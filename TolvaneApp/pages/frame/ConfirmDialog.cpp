/*
 * Lays out a fixed-size dialog: the heading, an optional message (both 340 wide), then the cancel
 * and action buttons at the right. Cancel rejects. The action goes through confirm, which emits
 * confirmed before accept closes the dialog. keyPressEvent catches Return and Enter without
 * modifiers, so a destructive action can only be taken with a click.
 */
#include "TolvaneApp/pages/frame/ConfirmDialog.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "TolvaneApp/design/DSButton.hpp"
#include "TolvaneApp/design/TextViews.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane {

using DS::Palette::Token;

namespace {
constexpr int textWidth = 340;
}

ConfirmDialog::ConfirmDialog(QString title, QString message, QString actionText, bool destructive, QWidget* parent,
                             QString cancelText)
    : QDialog(parent), title_(std::move(title)), message_(std::move(message)), destructive_(destructive) {
    setObjectName(QStringLiteral("confirm"));
    // The dialog is deleted once it closes, so callers must not use the pointer after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title_);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(8);
    auto* heading = new WrapText(title_, DS::Typo::cardTitle(), Token::ink, 0, this);
    heading->setFixedWidth(textWidth);
    v->addWidget(heading);
    // With an empty message no text widget is added, and the heading sits directly above the
    // buttons' spacing.
    if (!message_.isEmpty()) {
        auto* text = new WrapText(message_, DS::Typo::body(), Token::inkSecondary, 0, this);
        text->setFixedWidth(textWidth);
        v->addWidget(text);
    }
    v->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    cancel_ = new DS::DSButton(cancelText, DS::ButtonKind::secondary, DS::ButtonSize::small, this);
    action_ = new DS::DSButton(actionText, destructive ? DS::ButtonKind::danger : DS::ButtonKind::primary,
                               DS::ButtonSize::small, this);
    buttons->addWidget(cancel_);
    buttons->addWidget(action_);
    v->addLayout(buttons);
    // The fixed-size constraint sets the dialog's size to the layout's size hint, so it cannot be
    // resized.
    v->setSizeConstraint(QLayout::SetFixedSize);
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(action_, &QAbstractButton::clicked, this, &ConfirmDialog::confirm);
}

void ConfirmDialog::confirm() {
    // Handlers of confirmed run while the dialog is still open; accept then closes it and emits
    // finished.
    emit confirmed();
    accept();
}

void ConfirmDialog::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Return and Enter are accepted even for a destructive action, so they never reach QDialog's
    // own key handling.
    if (enter && event->modifiers() == Qt::NoModifier) {
        if (!destructive_) confirm();
        event->accept();
        return;
    }
    // Every other key, Esc included, goes to QDialog, which rejects the dialog on Esc.
    QDialog::keyPressEvent(event);
}

}  // namespace tolvane
