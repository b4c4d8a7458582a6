#pragma once
// The painted pieces of the panel: today's figures under the header, the alert strip.
#include <QAbstractButton>
#include <QWidget>

#include <optional>

#include "TolvaneApp/shell/ShellRules.hpp"

namespace tolvane {

/// The hero cost on the left and, aligned on its baseline, the token and cache-hit texts on the right.
class HeaderFigures : public QWidget {
    Q_OBJECT
public:
    explicit HeaderFigures(QWidget* parent = nullptr);
    void setTexts(QString cost, QString tokens, QString cacheHit);
    QString costText() const { return cost_; }
    QString tokensText() const { return tokens_; }
    QString cacheHitText() const { return cacheHit_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString cost_;
    QString tokens_;
    QString cacheHit_;
};

/// The tinted button that names the most severe active alert.
class AlertStripButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit AlertStripButton(QWidget* parent = nullptr);
    void setStrip(const ShellRules::AlertStrip& strip);
    const ShellRules::AlertStrip& strip() const { return strip_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    double messageWidth(double width) const;

    ShellRules::AlertStrip strip_;
};

}  // namespace tolvane
