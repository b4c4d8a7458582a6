#include "TolvaneApp/model/SettingsStore.hpp"

#include <QSettings>
#include <QString>

namespace tolvane {

std::optional<bool> QtSettingsStore::boolValue(const std::string& key) const {
    QSettings settings(QStringLiteral("Tolvane"), QStringLiteral("Tolvane"));
    const QVariant value = settings.value(QString::fromStdString(key));
    if (!value.isValid()) return std::nullopt;
    return value.toBool();
}

void QtSettingsStore::setBool(const std::string& key, bool value) {
    QSettings settings(QStringLiteral("Tolvane"), QStringLiteral("Tolvane"));
    settings.setValue(QString::fromStdString(key), value);
}

}  // namespace tolvane
