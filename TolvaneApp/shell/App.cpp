#include "TolvaneApp/shell/App.hpp"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include "TolvaneApp/design/Appearance.hpp"
#include "TolvaneApp/notify/Notifier.hpp"
#include "TolvaneApp/shell/PanelPlacement.hpp"
#include "TolvaneApp/shell/PanelView.hpp"
#include "TolvaneApp/shell/RootView.hpp"
#include "TolvaneApp/shell/ShellRules.hpp"
#include "TolvaneApp/shell/TrayIcon.hpp"
#include "TolvaneCore/base/Brand.hpp"
#include "TolvaneCore/base/FastTime.hpp"

namespace tolvane {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
QString brandName() { return q(std::string(Brand::name)); }

}  // namespace

AppServices desktopServices(AppServices s) {
    // The no-op deleter lets the model share the process-wide Notifier singleton without ever
    // deleting it.
    if (!s.notifier) s.notifier = std::shared_ptr<Notifying>(&Notifier::shared(), [](Notifying*) {});
    if (!s.mainWindowVisible)
        s.mainWindowVisible = [] {
            // The main window is found by its title, which openWindow sets to the brand name; a
            // hidden or minimised one counts as not visible.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && !w->isMinimized() && w->windowTitle() == brandName()) return true;
            return false;
        };
    if (!s.registerActivation)
        s.registerActivation = [](std::function<void()> callback) {
            // Each registration adds its own connection, so the callback runs every time the
            // application becomes active, not only the first time.
            QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp, [callback](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) callback();
            });
        };
    return s;
}

App::App(LaunchOptions options, AppServices services, Hooks hooks)
    : hooks_(std::move(hooks)), model_(std::make_unique<AppModel>(std::move(options), desktopServices(std::move(services)))) {
    // This must come before the tray decision: buildStandIn switches it back on when there is no
    // tray.
    QApplication::setQuitOnLastWindowClosed(false);  // the tray keeps the app
    // The hook overrides Qt's own check, so either branch can be forced.
    const bool tray = hooks_.trayAvailable.value_or(QSystemTrayIcon::isSystemTrayAvailable());
    if (tray)
        buildTray();
    else
        buildStandIn();
    // One handler covers all three model signals, because both the art and the text depend on
    // them.
    connect(model_.get(), &AppModel::todayChanged, this, &App::updateTray);
    connect(model_.get(), &AppModel::activeAlertsChanged, this, &App::updateTray);
    connect(model_.get(), &AppModel::mutedUntilChanged, this, &App::updateTray);
    // The tray's ink follows the desktop's scheme; the stand-in window's icon the same.
    connect(&DS::Appearance::instance(), &DS::Appearance::changed, this, &App::updateTray);
    connect(&DS::Appearance::instance(), &DS::Appearance::desktopChanged, this, &App::updateTray);
    updateTray();
    model_->start();
}

// The windows have no parent and hold references to the model, so they are deleted here, before
// model_ and the other members are destroyed after this body. QPointer gives null for a window
// already closed, and deleting null does nothing.
App::~App() {
    delete main_.data();
    delete preview_.data();
    delete panelHost_.data();
    delete tray_;
}

PanelActions App::panelActions() {
    return {[this] {
                if (panelHost_ && (panelHost_->windowFlags() & Qt::Popup)) panelHost_->hide();
                openWindow(QStringLiteral("main"));
            },
            [this] { quit(); }};
}

void App::buildTray() {
    // A parentless popup: Qt closes it on a click outside.
    auto* popup = new QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint);
    popup->setObjectName(QStringLiteral("panel-popup"));
    auto* v = new QVBoxLayout(popup);
    v->setContentsMargins(0, 0, 0, 0);
    // A fixed-size constraint makes the popup take the panel's size hint, which adjustSize in
    // placePopup relies on.
    v->setSizeConstraint(QLayout::SetFixedSize);
    panel_ = new PanelView(*model_, panelActions(), popup);
    v->addWidget(panel_);
    panelHost_ = popup;
    // Lets eventFilter see the popup's Resize events.
    popup->installEventFilter(this);

    tray_ = new QSystemTrayIcon(this);
    // The menu is held here because QSystemTrayIcon::setContextMenu does not take ownership of it.
    trayMenu_ = std::make_unique<QMenu>();
    trayMenu_->addAction(QStringLiteral("打开主窗口"), this, [this] { openWindow(QStringLiteral("main")); });
    trayMenu_->addAction(QStringLiteral("打开面板"), this, [this] { togglePanel(); });
    trayMenu_->addSeparator();
    trayMenu_->addAction(QStringLiteral("退出 ") + brandName(), this, [this] { quit(); });
    tray_->setContextMenu(trayMenu_.get());
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a plain click toggles the panel; the context menu opens on its own.
        if (reason == QSystemTrayIcon::Trigger) togglePanel();
    });
    tray_->show();
}

void App::buildStandIn() {
    // Nothing brings a window back without a tray, so closing the last one ends the app.
    QApplication::setQuitOnLastWindowClosed(true);
    // Not shown here; launch shows it.
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("panel-window"));
    auto* v = new QVBoxLayout(window);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSizeConstraint(QLayout::SetFixedSize);
    panel_ = new PanelView(*model_, panelActions(), window);
    v->addWidget(panel_);
    panelHost_ = window;
}

void App::launch() {
    openWindow(QStringLiteral("main"));
    // Without a tray the panel's window is shown too, since nothing else could open it.
    if (!tray_ && panelHost_) panelHost_->show();
}

QString App::trayIconName() const {
    return q(ShellRules::trayIconName(model_->topSeverity(), model_->mutedUntil(), FastTime::now()));
}

QString App::trayText() const { return q(ShellRules::trayLabelText(model_->today().total)); }

void App::updateTray() {
    // Today's figures change far more often than the art: it is painted (and handed to the tray host)
    // again only when its symbol or the desktop's scheme changed.
    const QString name = trayIconName();
    const DS::Scheme desktop = DS::Appearance::instance().desktopScheme();
    // Builds the key of the art as the symbol name and the scheme number, e.g. name "n" with
    // scheme 1 gives "n/1".
    const QString art = name + QLatin1Char('/') + QString::number(static_cast<int>(desktop));
    const bool newArt = art != trayArt_;
    trayArt_ = art;
    // The empty QIcon is never applied, because both uses check newArt.
    const QIcon icon = newArt ? TrayIcon::icon(name, desktop) : QIcon();
    if (tray_) {
        if (newArt) tray_->setIcon(icon);
        tray_->setToolTip(trayText());
    } else if (panelHost_) {
        if (newArt) panelHost_->setWindowIcon(icon);
        panelHost_->setWindowTitle(q(ShellRules::standInTitle(model_->today().total)));
    }
}

void App::bringForward(QWidget* window) {
    // Only a minimised window is restored: a maximised or full-screen one keeps its state.
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void App::useActivationToken(const QString& token) {
    // Wayland lets a window take the focus only with a token from the desktop; Qt's Wayland plugin
    // reads it from the environment at the next activation.
    if (!token.isEmpty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
}

void App::activate(const QString& activationToken) {
    // Without a tray the panel's window is the app's lasting window, so it comes forward in place
    // of the main window.
    if (!tray_ && panelHost_) {
        useActivationToken(activationToken);
        bringForward(panelHost_);
        return;
    }
    showMainWindow(activationToken);
}

void App::showMainWindow(const QString& activationToken) {
    useActivationToken(activationToken);
    // The popup is hidden so that it does not stay open over the main window.
    if (panelHost_ && (panelHost_->windowFlags() & Qt::Popup)) panelHost_->hide();
    openWindow(QStringLiteral("main"));
}

QWidget* App::window(const QString& id) const {
    if (id == QLatin1String("main")) return main_.data();
    if (id == QLatin1String("panel-preview")) return preview_.data();
    return nullptr;
}

QWidget* App::openWindow(const QString& id) {
    // A closed window has deleted itself, so main_ is null and the window is built anew.
    if (id == QLatin1String("main") && !main_) {
        // The root view's callback opens the panel preview through this same method.
        auto* root = new RootView(*model_, [this] { openWindow(QStringLiteral("panel-preview")); });
        root->setObjectName(QStringLiteral("main"));
        root->setWindowTitle(brandName());
        root->setAttribute(Qt::WA_DeleteOnClose);
        root->setMinimumSize(1040, 680);
        root->resize(1200, 800);
        main_ = root;
    } else if (id == QLatin1String("panel-preview") && !preview_) {
        auto* window = new QWidget;
        window->setObjectName(QStringLiteral("panel-preview"));
        window->setWindowTitle(QStringLiteral("面板预览"));
        window->setAttribute(Qt::WA_DeleteOnClose);
        auto* v = new QVBoxLayout(window);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSizeConstraint(QLayout::SetFixedSize);
        v->addWidget(new PanelView(*model_, panelActions(), window));
        preview_ = window;
    }
    // An unknown id, or one whose creation branch did not run, returns null without bringing
    // anything forward.
    QWidget* w = window(id);
    if (w) bringForward(w);
    return w;
}

void App::placePopup() {
    // Without a tray the rect is invalid, and the cursor then picks the screen.
    const QRect icon = tray_ ? tray_->geometry() : QRect();
    const QPoint cursor = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(icon.isValid() ? icon.center() : cursor);
    if (!screen) screen = QGuiApplication::primaryScreen();
    // The screen is set before sizing, because the list's height cap depends on the screen.
    if (screen && panelHost_->screen() != screen) panelHost_->setScreen(screen);
    // The final size first: the tool list takes its height under this screen's cap.
    panelHost_->ensurePolished();
    panel_->fitList();
    panelHost_->adjustSize();
    movePopup();
}

void App::movePopup() {
    const QScreen* screen = panelHost_->screen();
    const QRect icon = tray_ ? tray_->geometry() : QRect();
    // Without a screen, the area falls back to the panel's own size at the cursor, so placement
    // has a rect to keep inside.
    const QRect area = screen ? screen->availableGeometry() : QRect(QCursor::pos(), panelHost_->size());
    panelHost_->move(PanelPlacement::topLeft(icon, panelHost_->size(), area, QCursor::pos()));
}

bool App::eventFilter(QObject* watched, QEvent* event) {
    // The list grows as the cards fill in: an open popup stays inside the screen.
    if (watched == panelHost_.data() && event->type() == QEvent::Resize && panelHost_->isVisible()) movePopup();
    return QObject::eventFilter(watched, event);
}

void App::togglePanel() {
    // QPointer is null once the host has been destroyed.
    if (!panelHost_) return;
    if (panelHost_->isVisible()) {
        panelHost_->hide();
        return;
    }
    // Sized and placed before show, so the popup appears at its final spot.
    placePopup();
    panelHost_->show();
    panelHost_->raise();
    panelHost_->activateWindow();
}

void App::quit() {
    // The hook replaces QApplication::quit.
    if (hooks_.quit)
        hooks_.quit();
    else
        QApplication::quit();
}

}  // namespace tolvane
