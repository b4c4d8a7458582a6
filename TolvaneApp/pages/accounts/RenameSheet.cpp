/*
 * Builds the window-modal rename dialog. It turns a "保存" click, or a plain Return or Enter, into
 * one `saved` signal followed by accept(). The sheet deletes itself on close, so a raw pointer to
 * it dangles afterwards.
 */
#include "TolvaneApp/pages/accounts/RenameSheet.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "TolvaneApp/design/DSButton.hpp"
#include "TolvaneApp/design/TextViews.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane {

RenameSheet::RenameSheet(QString label, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("rename"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("档案名称"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(12);
    v->addWidget(new TextLine(QStringLiteral("档案名称"), DS::Typo::cardTitle(), DS::Palette::Token::ink, this));
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(QStringLiteral("名称"));
    field_->setFixedWidth(300);
    field_->setFont(DS::Typo::body());
    field_->setText(label);
    // The whole label is selected, so typing replaces it rather than appending to it.
    field_->selectAll();
    v->addWidget(field_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    cancel_ = new DS::DSButton(QStringLiteral("取消"), DS::ButtonKind::secondary, DS::ButtonSize::small, this);
    save_ = new DS::DSButton(QStringLiteral("保存"), DS::ButtonKind::primary, DS::ButtonSize::small, this);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    v->addLayout(buttons);
    // The dialog takes its layout's size and cannot be resized.
    v->setSizeConstraint(QLayout::SetFixedSize);
    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(save_, &QAbstractButton::clicked, this, &RenameSheet::save);
    // Return reaches the sheet from the field too (the field passes it on): one save.
}

void RenameSheet::save() {
    // Once accept() has set the result to Accepted, any later call returns before emitting. This
    // is what keeps a doubled Return to one `saved`.
    if (result() == QDialog::Accepted) return;
    emit saved(field_->text());
    accept();
}

void RenameSheet::keyPressEvent(QKeyEvent* event) {
    // Only unmodified Return or Enter saves. Anything else, Escape included, goes to QDialog,
    // where Escape rejects the sheet.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        save();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace tolvane
