#pragma once
// One line of plain text the user can select and copy (a path, an account), in a design font and colour
// token that follows the appearance. With middle eliding the line shortens to the width it is given (a
// copy takes what is shown); without, a text wider than its room wraps where a line may break.
#include <QLabel>

#include "TolvaneApp/design/Palette.hpp"

namespace tolvane {

class SelectableText : public QLabel {
    Q_OBJECT
public:
    SelectableText(QString text, QFont font, DS::Palette::Token color, bool elideMiddle, QWidget* parent = nullptr);
    /// The whole text (the label may show it shortened).
    QString fullText() const { return full_; }
    void setColor(DS::Palette::Token color);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyColor();
    void fit();

    QString full_;
    DS::Palette::Token color_;
    bool elide_;
};

}  // namespace tolvane
