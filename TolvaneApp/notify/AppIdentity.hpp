#pragma once
// The app's identity on the desktop: its installed desktop entry. The entry's file name is the one
// name the notifier's desktop-entry hint, the diagnostics' bundle line and the install rules share.
#include <QString>

#include <optional>
#include <string>

namespace tolvane::AppIdentity {

/// The desktop entry's id: the product's bundle id ("com.mevra.tolvane").
std::string desktopEntryId();
/// The desktop entry's file name: the id and ".desktop".
std::string desktopEntryFile();

/// Whether the program in `programDir` runs from where it was installed: its prefix holds the
/// desktop entry (`programDir`/../share/applications/<file>, a regular file). A program in a build
/// folder has no entry beside it.
bool installedAt(const QString& programDir);
/// The running program's folder (QCoreApplication::applicationDirPath).
QString programDir();
/// The entry's id when the running program is installed, else none.
std::optional<std::string> bundleId();

}  // namespace tolvane::AppIdentity
