#pragma once
// A capsule button of the design system: a text, optionally after a symbol, in one of four kinds and
// two sizes. The whole capsule takes clicks, transparent parts included.
#include <QAbstractButton>
#include <QFont>

#include "TolvaneApp/design/Baseline.hpp"
#include "TolvaneApp/design/ButtonStyle.hpp"

namespace tolvane::DS {

class DSButton : public QAbstractButton, public LastBaseline {
    Q_OBJECT
public:
    DSButton(const QString& text, ButtonKind kind, ButtonSize size, QWidget* parent = nullptr);

    ButtonKind kind() const { return kind_; }
    void setKind(ButtonKind kind);
    /// A symbol before the text (empty: none), drawn at the size of `iconFont`.
    void setSymbol(const QString& name, const QFont& iconFont);
    QString symbol() const { return symbol_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    /// The label's baseline; an icon alone stands where a label's line would.
    double lastBaseline() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    ButtonKind kind_;
    ButtonSize size_;
    QString symbol_;
    QFont iconFont_;
};

}  // namespace tolvane::DS
