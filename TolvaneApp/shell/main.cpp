// tolvane: the desktop app. The tray icon (or, without a system tray, the panel's window) and the main
// window over the usage ledger of this machine, or of the sandbox named by TOLVANE_SANDBOX_ROOT.
// "--diagnose-notifications" reports on the desktop's notifications and quits; "--appearance dark|light"
// forces the appearance; "--snapshot DIR" writes screenshots of the pages and the share cards and quits; preview windows of the panel are closed unless "--preview-panel" is given.
// A start on a data folder whose app already runs brings that app forward and ends.
#include <QApplication>
#include <QIcon>

#include "TolvaneApp/design/Appearance.hpp"
#include "TolvaneApp/notify/AppIdentity.hpp"
#include "TolvaneApp/notify/Notifier.hpp"
#include "TolvaneApp/shell/App.hpp"
#include "TolvaneApp/shell/AppInstance.hpp"
#include "TolvaneApp/shell/LaunchSwitches.hpp"
#include "TolvaneApp/shell/NotificationDiagnostics.hpp"
#include "TolvaneApp/shell/QtTranslations.hpp"
#include "TolvaneApp/shell/SnapshotRunner.hpp"
#include "TolvaneCore/base/Brand.hpp"

int main(int argc, char** argv) {
    using namespace tolvane;
    const QVariantMap launchHints = AppInstance::platformData();  // before Qt takes the X11 startup id away
    QApplication application(argc, argv);  // also sets the C library's locale from the environment
    QtTranslations::install(application);
    QApplication::setApplicationName(QString::fromUtf8(Brand::name.data(), static_cast<qsizetype>(Brand::name.size())));
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The desktop ties the windows to the installed desktop entry, and takes its icon from the theme.
    const QString entryId = QString::fromStdString(AppIdentity::desktopEntryId());
    QGuiApplication::setDesktopFileName(entryId);
    QApplication::setWindowIcon(QIcon::fromTheme(entryId));
    const LaunchOptions& options = LaunchOptions::current();
    if (options.snapshotDirectory) {
        DS::Appearance::instance().start();
        return SnapshotRunner::main(options);
    }
    // One app per data folder: a later start brings the running one forward and ends (the diagnostics
    // are no app and never hand over).
    AppInstance instance(AppInstance::busName(options.sandboxRoot));
    if (!LaunchSwitches::diagnoseNotifications(options))
        if (const std::optional<int> handedOver = instance.startOrHandOver(launchHints)) return *handedOver;
    DS::Appearance::instance().setForced(LaunchSwitches::forcedScheme(options));
    DS::Appearance::instance().start();
    int result = 0;
    {
        App app(options);
        instance.setActivationHandler([&app](const QString& token) { app.activate(token); });
        Notifier::shared().setActivationHandler([&app](const QString& token) { app.showMainWindow(token); });
        app.launch();
        std::unique_ptr<NotificationDiagnostics> diagnostics;
        if (LaunchSwitches::diagnoseNotifications(options)) {
            diagnostics = std::make_unique<NotificationDiagnostics>(Notifier::shared(), options.arguments,
                                                                    NotificationDiagnostics::Hooks{[&app] { app.quit(); }});
            diagnostics->start();
        } else if (LaunchSwitches::cleansUpPreviews(options)) {
            LaunchSwitches::scheduleCleanUp();
        }
        result = QApplication::exec();
        Notifier::shared().setActivationHandler({});
        instance.setActivationHandler({});
    }
    return result;
}
