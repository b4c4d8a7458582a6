#pragma once
// The sheet that renames a saved profile: "档案名称", a field filled with the profile's real label, and
// "取消" / "保存" ("保存" is also Return and is never disabled). It deletes itself when it closes.
#include <QDialog>

class QLineEdit;

namespace tolvane {

namespace DS {
class DSButton;
}

class RenameSheet : public QDialog {
    Q_OBJECT
public:
    RenameSheet(QString label, QWidget* parent);
    QLineEdit* field() const { return field_; }
    DS::DSButton* saveButton() const { return save_; }
    DS::DSButton* cancelButton() const { return cancel_; }

signals:
    /// "保存" with the field's text as it stands.
    void saved(const QString& name);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void save();

    QLineEdit* field_ = nullptr;
    DS::DSButton* save_ = nullptr;
    DS::DSButton* cancel_ = nullptr;
};

}  // namespace tolvane
