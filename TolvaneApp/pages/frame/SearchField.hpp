#pragma once
// A capsule search field: the magnifying glass in the tertiary ink and a borderless line edit in the
// body font, on the surface with a border inside its edge; at most 300 wide.
#include <QWidget>

class QLineEdit;

namespace tolvane {

class SearchField : public QWidget {
    Q_OBJECT
public:
    explicit SearchField(const QString& placeholder, QWidget* parent = nullptr);
    QLineEdit* lineEdit() const { return edit_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* edit_;
};

}  // namespace tolvane
