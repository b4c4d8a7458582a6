#pragma once
// The alerts page: the header with the mute menu, the active alerts with the personal baseline, the live
// usage curve, the rules card and the recently resolved alerts. It keeps no alert state of its own: it
// shows the model's alerts, baseline, mute time and rules, follows their changes, and calls the model for
// what the user does. Each time it comes on screen it re-reads the notification permission and marks the
// active alerts seen.
#include <QToolButton>
#include <QWidget>

#include <vector>

#include "TolvaneApp/design/Baseline.hpp"

class QMenu;

namespace tolvane {

class AppModel;
class AlertRow;
class Page;
class RulesCard;
class TextLine;
class WrapText;
namespace DS {
class DSButton;
class DSCard;
}  // namespace DS

/// The header's mute menu: a borderless button with a bell and "静音" or "已静音", opening its items. It
/// shows a fill while the pointer rests on it, not while its menu is open nor after the menu closed until
/// the pointer moves over it again.
class MuteButton : public QToolButton, public DS::LastBaseline {
    Q_OBJECT
public:
    explicit MuteButton(QWidget* parent = nullptr);
    void setLabel(const QString& text, const QString& symbol);
    QString symbol() const { return symbol_; }
    /// Whether the hover fill is drawn.
    bool showsHover() const { return hover_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    double lastBaseline() const override;
    /// Watches the menu it opens (the menu is set after the button is made).
    void watchMenu(QMenu* menu);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void setHover(bool hover);

    QString symbol_;
    bool hover_ = false;
};

class AlertsView : public QWidget {
    Q_OBJECT
public:
    explicit AlertsView(AppModel& model, QWidget* parent = nullptr);

    Page* page() const { return page_; }
    DS::DSCard* activeCard() const { return active_; }
    DS::DSCard* curveCard() const { return curve_; }
    RulesCard* rulesCard() const { return rules_; }
    /// Hidden while the history is empty.
    DS::DSCard* historyCard() const { return history_; }
    MuteButton* muteButton() const { return mute_; }
    QMenu* muteMenu() const { return menu_; }
    /// The rows of the active card and of the history card, in order.
    const std::vector<AlertRow*>& activeRows() const { return activeRows_; }
    const std::vector<AlertRow*>& historyRows() const { return historyRows_; }
    /// The warning that the system denies notifications, with "去打开" when the app is listed.
    QWidget* notificationWarning() const { return warning_; }
    DS::DSButton* openSettingsButton() const { return openSettings_; }
    /// The note while muted.
    QWidget* muteNote() const { return muteNote_; }
    bool testSent() const { return testSent_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildActive();
    void rebuildHistory();
    void refreshMute();
    void rebuildMuteMenu();
    double now() const;

    AppModel& model_;
    bool testSent_ = false;
    Page* page_ = nullptr;
    MuteButton* mute_ = nullptr;
    QMenu* menu_ = nullptr;
    DS::DSCard* active_ = nullptr;
    DS::DSCard* curve_ = nullptr;
    RulesCard* rules_ = nullptr;
    DS::DSCard* history_ = nullptr;
    std::vector<AlertRow*> activeRows_;
    std::vector<AlertRow*> historyRows_;
    QWidget* warning_ = nullptr;
    DS::DSButton* openSettings_ = nullptr;
    QWidget* muteNote_ = nullptr;
};

}  // namespace tolvane
