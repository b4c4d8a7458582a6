/*
 * Reads the launch options to decide the forced scheme, the notification diagnostics mode and
 * whether preview windows are cleaned up. The clean-up closes matching top-level windows on a few
 * timers.
 */
#include "TolvaneApp/shell/LaunchSwitches.hpp"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace tolvane::LaunchSwitches {

bool diagnoseNotifications(const LaunchOptions& options) {
    // Membership only: the switch's position and any repeats do not matter.
    return options.arguments.count("--diagnose-notifications") > 0;
}

std::optional<DS::Scheme> forcedScheme(const LaunchOptions& options) {
    // The diagnostics mode overrides any appearance switch.
    if (diagnoseNotifications(options)) return std::nullopt;
    if (options.appearance == "dark") return DS::Scheme::dark;
    if (options.appearance == "light") return DS::Scheme::light;
    return std::nullopt;
}

bool cleansUpPreviews(const LaunchOptions& options) { return !diagnoseNotifications(options) && !options.previewPanel; }

bool isPreviewWindow(const QString& identifier, const QString& title) {
    // The title test catches a preview window whose object name is not set.
    return identifier.contains(QLatin1String("panel-preview")) || title == QStringLiteral("面板预览");
}

int closePreviewWindows(const QList<QWidget*>& windows) {
    int closed = 0;
    for (QWidget* window : windows) {
        // Null entries and non-preview windows are skipped and not counted.
        if (!window || !isPreviewWindow(window->objectName(), window->windowTitle())) continue;
        window->close();
        ++closed;
    }
    return closed;
}

void scheduleCleanUp() {
    // Each pass reads the top-level widgets afresh, so a preview window that appears after an
    // earlier pass is caught by a later one.
    for (int delayMs : {100, 600, 1500})
        QTimer::singleShot(delayMs, qApp, [] { closePreviewWindows(QApplication::topLevelWidgets()); });
}

}  // namespace tolvane::LaunchSwitches
