#pragma once
// One symbol of our artwork at the size of an icon font, in a colour token.
#include <QFont>
#include <QWidget>

#include "TolvaneApp/design/Palette.hpp"

namespace tolvane {

class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(QString name, QFont iconFont, DS::Palette::Token color, QWidget* parent = nullptr);
    QString name() const { return name_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    QFont font_;
    DS::Palette::Token color_;
};

}  // namespace tolvane
