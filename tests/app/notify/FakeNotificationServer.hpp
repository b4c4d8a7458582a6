/*
 * Wraps a FakeService and answers like a notification server: fixed server information, the
 * capabilities given at construction, and Notify ids counting up from 41. Every other member gets
 * a Failed error with a fixed text, and so does Notify while failNotify is set. The answers run on
 * the FakeService's thread, while calls and signals pass straight through to it.
 */
#pragma once
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>

#include <atomic>

#include "FakeService.hpp"

namespace tolvane::testing_dbus {

/// A notification server that records what it is sent; `Notify` answers ids from 41 on, or fails.
class FakeNotificationServer {
  public:
    explicit FakeNotificationServer(QStringList capabilities = {QStringLiteral("body")})
        : capabilities_(std::move(capabilities)),
          service_(QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
                   [this](const QDBusMessage& call, const QDBusConnection& bus) { answer(call, bus); }) {}

    bool registered() const { return service_.registered(); }
    QList<QDBusMessage> calls(const QString& member = {}) const { return service_.calls(member); }
    void emitSignal(const QString& name, const QVariantList& arguments) {
        service_.emitSignal(QStringLiteral("org.freedesktop.Notifications"), name, arguments);
    }
    bool waitForSignalsHandled(const QDBusConnection& bus) { return service_.waitForSignalsHandled(bus); }
    // Atomic because answer reads it on the service's thread while the test sets it from the main
    // thread.
    std::atomic<bool> failNotify{false};

  private:
    void answer(const QDBusMessage& call, const QDBusConnection& bus) {
        if (call.member() == "GetServerInformation") {
            bus.send(call.createReply({QStringLiteral("fake"), QStringLiteral("Tolvane tests"), QStringLiteral("1.0"),
                                       QStringLiteral("1.2")}));
        } else if (call.member() == "GetCapabilities") {
            bus.send(call.createReply(QVariant(capabilities_)));
        } else if (call.member() == "Notify" && !failNotify) {
            bus.send(call.createReply(QVariant(nextId_++)));
        } else {
            bus.send(call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("通知服务出错")));
        }
    }

    QStringList capabilities_;
    // Each answered Notify takes the next id, so the first reply is 41; a failed Notify takes
    // none.
    std::atomic<uint> nextId_{41};
    // Declared last, so it is built after the fields its answer reads and destroyed first, which
    // stops its thread before they go.
    FakeService service_;
};

}  // namespace tolvane::testing_dbus
