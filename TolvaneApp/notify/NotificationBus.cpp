/*
 * Builds the D-Bus method calls the app sends to the notification service.
 */
#include "TolvaneApp/notify/NotificationBus.hpp"

#include "TolvaneApp/notify/AppIdentity.hpp"
#include "TolvaneCore/base/Brand.hpp"

namespace tolvane::NotificationBus {

QDBusMessage call(const QString& member) { return QDBusMessage::createMethodCall(service, objectPath, interfaceName, member); }

QDBusMessage notify(uint replacesId, const QString& title, const QString& body, const QVariantMap& extraHints,
                    const QStringList& actions) {
    const QString entryId = QString::fromStdString(AppIdentity::desktopEntryId());
    // insert replaces any sound-name or desktop-entry the caller passed in extraHints, so these
    // two always carry the app's values.
    QVariantMap hints = extraHints;
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    hints.insert(QStringLiteral("desktop-entry"), entryId);
    // The arguments follow the Notify signature: app name, replaces id, icon, summary, body,
    // actions, hints, and -1 as the expiry, which leaves the time-out to the server.
    QDBusMessage message = call(QStringLiteral("Notify"));
    // The icon is installed under the desktop entry's id (see packaging/).
    message << QString::fromUtf8(Brand::name.data(), static_cast<qsizetype>(Brand::name.size())) << replacesId << entryId
            << title << body << actions << hints << -1;
    return message;
}

}  // namespace tolvane::NotificationBus
