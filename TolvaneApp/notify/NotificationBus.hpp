#pragma once
// The freedesktop notification service on the session bus as the app addresses it: its names, and the
// "Notify" call the app's notifications and the notification diagnostics' test notification share.
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tolvane::NotificationBus {

inline const QString service = QStringLiteral("org.freedesktop.Notifications");
inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
inline const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

/// The action a server invokes when the notification itself is clicked.
inline const QString defaultAction = QStringLiteral("default");

/// The longest wait for the server's answer to one call: a server that does not answer by then is
/// taken for one that failed.
constexpr int callTimeoutMs = 5000;

/// A call of the service's method `member`.
QDBusMessage call(const QString& member);

/// A "Notify" call in the app's name replacing `replacesId` (0: none): the app's icon (its installed
/// icon name), the given actions (key, label, ...), the server's own time-out, and the app's sound and
/// desktop entry among the hints besides `extraHints`.
QDBusMessage notify(uint replacesId, const QString& title, const QString& body, const QVariantMap& extraHints = {},
                    const QStringList& actions = {});

}  // namespace tolvane::NotificationBus
