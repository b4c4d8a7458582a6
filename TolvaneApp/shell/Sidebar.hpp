#pragma once
// The main window's navigation column: the product name, the two groups of page rows (with the unseen-
// alert badge on the alerts row) and today's figures with the share button at the bottom.
#include <QAbstractButton>
#include <QWidget>

#include <optional>
#include <vector>

#include "TolvaneApp/model/AppModel.hpp"
#include "TolvaneApp/shell/ShellRules.hpp"

namespace tolvane {

class TextLine;

/// One page row: symbol, title and, on the alerts row, the badge; highlighted when selected.
class SidebarRow : public QAbstractButton {
    Q_OBJECT
public:
    SidebarRow(ShellRules::SidebarEntry entry, QWidget* parent = nullptr);
    Section section() const { return entry_.section; }
    void setBadge(std::optional<ShellRules::Badge> badge);
    const std::optional<ShellRules::Badge>& badge() const { return badge_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ShellRules::SidebarEntry entry_;
    std::optional<ShellRules::Badge> badge_;
};

/// The round share button of the footer.
class ShareButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ShareButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {30, 30}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};

class Sidebar : public QWidget {
    Q_OBJECT
public:
    explicit Sidebar(AppModel& model, QWidget* parent = nullptr);
    const std::vector<SidebarRow*>& rows() const { return rows_; }
    SidebarRow* row(Section section) const;
    QString costText() const;
    QString tokenText() const;
    /// Null outside sandbox mode.
    QWidget* sandboxMarker() const { return sandboxMarker_; }
    ShareButton* shareButton() const { return share_; }

private:
    QLayout* buildGroup(const ShellRules::SidebarGroup& group);
    QWidget* buildFooter();
    void updateSelection();
    void updateBadge();
    void updateToday();

    AppModel& model_;
    std::vector<SidebarRow*> rows_;
    TextLine* cost_ = nullptr;
    TextLine* tokens_ = nullptr;
    QWidget* sandboxMarker_ = nullptr;
    ShareButton* share_ = nullptr;
};

}  // namespace tolvane
