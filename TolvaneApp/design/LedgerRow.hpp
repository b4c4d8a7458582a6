#pragma once
// One line of a ledger list: a name (shortened in the middle when too long), an optional share and a
// right-aligned value at least 64 wide, with an optional hairline above the row.
#include <QWidget>

#include <optional>

namespace tolvane::DS {

class LedgerRow : public QWidget {
    Q_OBJECT
public:
    LedgerRow(QString name, std::optional<QString> share, QString value, bool showsRule, QWidget* parent = nullptr);

    /// The name as it fits the current width.
    QString shownName() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    std::optional<QString> share_;
    QString value_;
    bool showsRule_;
};

}  // namespace tolvane::DS
