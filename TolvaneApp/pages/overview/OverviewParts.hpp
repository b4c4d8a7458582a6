#pragma once
// Pieces of the overview page: the lead block that stands as a row when its two halves fit side by side
// and as a column otherwise, one ledger (heading, footer button, the first rows), and the plain text
// button of a ledger's footer.
#include <QAbstractButton>
#include <QWidget>

#include <functional>

#include "TolvaneApp/pages/overview/OverviewRules.hpp"

namespace tolvane {

class TextLine;

/// The lead number block and the metrics row: one row aligned at the bottom (32 apart) when both fit
/// the width at their natural sizes, else one column aligned leading (16 apart).
class LeadBlock : public QWidget {
    Q_OBJECT
public:
    LeadBlock(QWidget* lead, QWidget* metrics, QWidget* parent = nullptr);
    /// Whether the two halves stand side by side at the current width.
    bool isRow() const { return fitsRow(width()); }
    bool fitsRow(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void arrange();

    QWidget* lead_;
    QWidget* metrics_;
};

/// A text button without a frame: caption text in inkSecondary, ink while hovered.
class PlainTextButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PlainTextButton(QString text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// One ledger of the overview: its title, the footer button when it holds more than six rows, "暂无数据"
/// when it is empty, else its first six rows.
class LedgerList : public QWidget {
    Q_OBJECT
public:
    LedgerList(QString title, std::function<void()> openAll, QWidget* parent = nullptr);
    /// Shows the ledger; an equal one changes nothing.
    void setLedger(OverviewRules::Ledger ledger);
    PlainTextButton* footerButton() const { return footer_; }
    /// The rows shown (LedgerRow widgets).
    QList<QWidget*> rows() const;
    bool showsEmptyText() const;

private:
    OverviewRules::Ledger ledger_;
    bool shown_ = false;
    PlainTextButton* footer_ = nullptr;
    TextLine* empty_ = nullptr;
    QWidget* rowsBox_ = nullptr;
};

}  // namespace tolvane
