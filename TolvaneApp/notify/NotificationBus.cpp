#include "TolvaneApp/notify/NotificationBus.hpp"

#include <QStringList>

#include "TolvaneApp/notify/AppIdentity.hpp"
#include "TolvaneCore/base/Brand.hpp"

namespace tolvane::NotificationBus {

QDBusMessage call(const QString& member) { return QDBusMessage::createMethodCall(service, objectPath, interfaceName, member); }

QDBusMessage notify(uint replacesId, const QString& title, const QString& body, const QVariantMap& extraHints) {
    QVariantMap hints = extraHints;
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    hints.insert(QStringLiteral("desktop-entry"), QString::fromStdString(AppIdentity::desktopEntryId()));
    QDBusMessage message = call(QStringLiteral("Notify"));
    message << QString::fromUtf8(Brand::name.data(), static_cast<qsizetype>(Brand::name.size())) << replacesId << QString()
            << title << body << QStringList() << hints << -1;
    return message;
}

}  // namespace tolvane::NotificationBus
