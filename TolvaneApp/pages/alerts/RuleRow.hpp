#pragma once
// The row every setting of the alert rules shares: an optional indent of 20 for a sub-setting, the
// setting's switch (or a 32-wide gap so texts line up), the title over a wrapping explanation, and the
// value control at the row's end. A dimmed row ignores input and is drawn at 0.45 opacity.
#include <QWidget>

namespace tolvane {

class TextLine;
class WrapText;

class RuleRow : public QWidget {
    Q_OBJECT
public:
    /// `toggle` and `control` may be none; the row takes ownership of both.
    RuleRow(const QString& title, const QString& detail, QWidget* toggle, bool indented, QWidget* control,
            QWidget* parent = nullptr);

    void setDetail(const QString& detail);
    QString detail() const;
    QString title() const;
    void setDimmed(bool dimmed);
    bool dimmed() const { return dimmed_; }
    QWidget* toggle() const { return toggle_; }
    QWidget* control() const { return control_; }

private:
    TextLine* title_;
    WrapText* detail_;
    QWidget* toggle_;
    QWidget* control_;
    bool dimmed_ = false;
};

}  // namespace tolvane
