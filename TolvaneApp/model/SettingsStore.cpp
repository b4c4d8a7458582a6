/*
 * Stores Boolean preferences through QSettings, in Qt's default place or in a given INI file. Each
 * read or write first checks the file with wholeFileCheck and then opens a fresh QSettings, so
 * every call sees the file as it is now.
 */
#include "TolvaneApp/model/SettingsStore.hpp"

#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <memory>

#include "TolvaneCore/platform/FileBytes.hpp"

namespace tolvane {

namespace {

const QString organisation = QStringLiteral("Tolvane");

/// Where QSettings keeps the preferences of organisation and application "Tolvane" on Linux.
QString defaultFile() {
    // For example, under ~/.config this resolves to ~/.config/Tolvane/Tolvane.conf.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + organisation +
           QLatin1Char('/') + organisation + QStringLiteral(".conf");
}

std::unique_ptr<QSettings> open(const std::optional<QString>& iniFile) {
    if (iniFile) return std::make_unique<QSettings>(*iniFile, QSettings::IniFormat);
    return std::make_unique<QSettings>(organisation, organisation);
}

}  // namespace

QtSettingsStore::QtSettingsStore() = default;

QtSettingsStore::QtSettingsStore(QString iniFile) : iniFile_(std::move(iniFile)) {}

bool QtSettingsStore::usable() const {
    // The check runs on every call, and a missing file (ENOENT) counts as usable.
    const int error = wholeFileCheck(iniFile_.value_or(defaultFile()).toStdString());
    return error == 0 || error == ENOENT;
}

std::optional<bool> QtSettingsStore::boolValue(const std::string& key) const {
    if (!usable()) return std::nullopt;
    // The QSettings object lives only for this statement; it is created and destroyed within it.
    const QVariant value = open(iniFile_)->value(QString::fromStdString(key));
    // An invalid variant means the key was never written, which is different from a stored false.
    if (!value.isValid()) return std::nullopt;
    return value.toBool();
}

void QtSettingsStore::setBool(const std::string& key, bool value) {
    if (!usable()) return;
    // QSettings writes pending changes when it is destroyed at the end of this statement.
    open(iniFile_)->setValue(QString::fromStdString(key), value);
}

}  // namespace tolvane
