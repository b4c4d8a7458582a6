/*
 * Decides whether the screen is locked by putting blocking D-Bus calls to several services in a
 * fixed order. askBoolean reduces each reply to a Boolean or to nothing, and locked returns the
 * first Boolean it gets, asking logind on the system bus only when told to.
 */
#include "TolvaneApp/notify/ScreenLock.hpp"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

#include <optional>

namespace tolvane::ScreenLock {
namespace {

// Gives nothing when the bus is down, when the reply is an error (a time-out included) or has no
// arguments, or when its first argument is not a Boolean, so the caller moves on to the next
// service.
std::optional<bool> askBoolean(const QDBusConnection& bus, const QDBusMessage& call, int timeoutMs) {
    if (!bus.isConnected()) return std::nullopt;
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    QVariant value = reply.arguments().constFirst();
    if (value.userType() == qMetaTypeId<QDBusVariant>())  // a property comes wrapped
        value = value.value<QDBusVariant>().variant();
    if (value.userType() != QMetaType::Bool) return std::nullopt;
    return value.toBool();
}

QDBusMessage getActive(const char* service, const char* path, const char* interface) {
    return QDBusMessage::createMethodCall(service, path, interface, "GetActive");
}

}  // namespace

bool locked(const QDBusConnection& sessionBus, int timeoutMs, bool askLogind) {
    const QDBusMessage sessionCalls[] = {
        getActive("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"),
        getActive("org.freedesktop.ScreenSaver", "/ScreenSaver", "org.freedesktop.ScreenSaver"),
        getActive("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"),
    };
    // Stops at the first Boolean, false included: a service that answers "not active" is not
    // overruled by a later one.
    for (const QDBusMessage& call : sessionCalls)
        if (const auto answer = askBoolean(sessionBus, call, timeoutMs)) return *answer;
    if (!askLogind) return false;
    QDBusMessage hint = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
                                                       "org.freedesktop.DBus.Properties", "Get");
    hint << QStringLiteral("org.freedesktop.login1.Session") << QStringLiteral("LockedHint");
    // A missing or failing logind answer counts as unlocked.
    return askBoolean(QDBusConnection::systemBus(), hint, timeoutMs).value_or(false);
}

}  // namespace tolvane::ScreenLock
