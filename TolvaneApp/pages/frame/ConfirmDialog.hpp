#pragma once
// The app's confirmation: a title, a message, a cancel button and one action button (drawn as a danger
// button when the action is destructive), all plain text, so names from files and process lists are
// never read as markup. Open it with open(): it deletes itself when it closes, Esc cancels, and Return
// confirms a non-destructive action. `confirmed` comes before the dialog closes; `finished` follows every
// way of closing.
#include <QDialog>

namespace tolvane {

namespace DS {
class DSButton;
}

class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    ConfirmDialog(QString title, QString message, QString actionText, bool destructive, QWidget* parent,
                  QString cancelText = QStringLiteral("取消"));
    QString title() const { return title_; }
    QString message() const { return message_; }
    DS::DSButton* actionButton() const { return action_; }
    DS::DSButton* cancelButton() const { return cancel_; }

signals:
    void confirmed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void confirm();

    QString title_;
    QString message_;
    bool destructive_;
    DS::DSButton* action_ = nullptr;
    DS::DSButton* cancel_ = nullptr;
};

}  // namespace tolvane
