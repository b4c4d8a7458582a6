#pragma once
// What the app's launch switches do besides the model's start-up: the forced appearance, the
// notification diagnostics' mode, and the clean-up of panel preview windows left from an earlier run.
#include <QList>
#include <QString>

#include <optional>
#include <string>

#include "TolvaneApp/design/Appearance.hpp"
#include "TolvaneApp/model/LaunchOptions.hpp"

class QWidget;

namespace tolvane::LaunchSwitches {

/// "--diagnose-notifications" stands anywhere among the arguments.
bool diagnoseNotifications(const LaunchOptions& options);
/// The scheme "--appearance" forces: "dark" or "light" exactly; any other value, none, or the
/// diagnostics' mode (which changes nothing of the app): none.
std::optional<DS::Scheme> forcedScheme(const LaunchOptions& options);
/// Whether the launch closes panel preview windows: not with "--preview-panel" nor in the diagnostics.
bool cleansUpPreviews(const LaunchOptions& options);

/// A panel preview window: its identifier contains "panel-preview", or else its title is "面板预览".
bool isPreviewWindow(const QString& identifier, const QString& title);
/// Closes every preview window of the list, in order; the number closed.
int closePreviewWindows(const QList<QWidget*>& windows);
/// Closes the preview windows among the top-level widgets 0.1 s, 0.6 s and 1.5 s from now.
void scheduleCleanUp();

}  // namespace tolvane::LaunchSwitches
