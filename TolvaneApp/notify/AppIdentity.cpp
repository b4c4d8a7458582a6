/*
 * Locates the app's desktop entry relative to the running program and reports the entry id only
 * when that entry exists.
 */
#include "TolvaneApp/notify/AppIdentity.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "TolvaneCore/base/Brand.hpp"

namespace tolvane::AppIdentity {

std::string desktopEntryId() { return std::string(Brand::bundleID); }

std::string desktopEntryFile() { return desktopEntryId() + ".desktop"; }

bool installedAt(const QString& programDir) {
    // An empty folder counts as not installed. Otherwise the entry has to be a file, so a folder
    // of that name does not count.
    if (programDir.isEmpty()) return false;
    const QString entry = QDir(programDir).filePath(QStringLiteral("../share/applications/") +
                                                     QString::fromStdString(desktopEntryFile()));
    return QFileInfo(entry).isFile();
}

QString programDir() { return QCoreApplication::applicationDirPath(); }

std::optional<std::string> bundleId() {
    if (!installedAt(programDir())) return std::nullopt;
    return desktopEntryId();
}

}  // namespace tolvane::AppIdentity
