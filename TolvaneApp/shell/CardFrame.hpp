#pragma once
// The raised card of the panel (surface fill, hairline border, radius 16) and the column that paints the
// cards' shadows behind them, so cards keep the spacing they are given instead of reserving shadow room.
#include <QWidget>

namespace tolvane {

class CardFrame : public QWidget {
    Q_OBJECT
public:
    /// `raised` false: only the hairline border, no fill and no shadow.
    explicit CardFrame(bool raised = true, QWidget* parent = nullptr);
    void setRaised(bool raised);
    bool raised() const { return raised_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool raised_;
};

/// A plain container that paints the card shadow of each visible raised CardFrame child.
class ShadowedColumn : public QWidget {
    Q_OBJECT
public:
    explicit ShadowedColumn(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tolvane
