#pragma once
// The application: the one AppModel, the main window ("main"), the panel preview window
// ("panel-preview") and the tray icon with its pop-up panel. Without a system tray the panel is shown
// in an ordinary window instead. Closing windows does not end the app while a tray icon exists;
// quitting from the panel does.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "TolvaneApp/model/AppModel.hpp"
#include "TolvaneApp/shell/PanelView.hpp"

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace tolvane {

class App : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        /// Ends the application; QApplication::quit when empty.
        std::function<void()> quit;
        /// Whether a system tray exists; asked of Qt when unset.
        std::optional<bool> trayAvailable;
    };

    /// Builds the model (services left empty take the desktop's), the tray icon and its panel (or the
    /// panel's window without a tray) and starts the model. Shows no window: call `launch()`.
    App(LaunchOptions options, AppServices services = {}, Hooks hooks = {});
    ~App() override;

    /// Shows the main window, and the panel's window where there is no tray.
    void launch();

    AppModel& model() { return *model_; }
    /// Opens the window of the identifier ("main" or "panel-preview"), creating it when absent, and
    /// brings it forward. Null for an unknown identifier.
    QWidget* openWindow(const QString& id);
    /// The open window of the identifier, or null.
    QWidget* window(const QString& id) const;

    bool hasTray() const { return tray_ != nullptr; }
    QSystemTrayIcon* tray() const { return tray_; }
    /// The popup or window holding the tray panel.
    QWidget* panelHost() const { return panelHost_; }
    PanelView* panel() const { return panel_; }
    /// Another start of the app: brings the main window forward (opening it when closed), or the panel's
    /// window where there is no tray. `activationToken` is the desktop's permission to take the focus.
    void activate(const QString& activationToken = {});
    /// A click on one of the app's notifications: opens the main window and brings it forward.
    void showMainWindow(const QString& activationToken = {});
    /// Opens the popup near the tray icon, or closes it when open.
    void togglePanel();
    /// Ends the app (the model's destruction waits for an account operation in flight).
    void quit();

    QString trayIconName() const;
    QString trayText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTray();
    void buildStandIn();
    void updateTray();
    void placePopup();
    void movePopup();
    PanelActions panelActions();
    static void bringForward(QWidget* window);
    static void useActivationToken(const QString& token);

    Hooks hooks_;
    std::unique_ptr<AppModel> model_;
    QPointer<QWidget> main_;
    QPointer<QWidget> preview_;
    QPointer<QWidget> panelHost_;
    PanelView* panel_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    std::unique_ptr<QMenu> trayMenu_;
    /// The symbol and desktop scheme the tray art was last painted for.
    QString trayArt_;
};

/// The desktop's services for the model, with each empty member of `services` filled in: the D-Bus
/// notifier, the main-window check and the application's activation.
AppServices desktopServices(AppServices services);

}  // namespace tolvane
