/*
 * Implements the fake service. Each instance opens its own named session-bus connection, registers
 * itself at its path as a virtual object, takes the service name, and lives on a thread of its
 * own, so calls are handled there while a test blocks its main thread. handleMessage runs the
 * given answer and only then records the call under the mutex, and calls filters that record. The
 * free helpers build answers, check for a private bus and run the event loop until a condition
 * holds.
 */
#include "FakeService.hpp"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QThread>

namespace tolvane::testing_dbus {

FakeService::FakeService(const QString& service, const QString& path, Answer answer)
    : service_(service), path_(path), answer_(std::move(answer)) {
    static QAtomicInt counter;
    // A process-wide counter gives each instance a distinct connection name, so a notification
    // server and a screen saver can run side by side.
    connectionName_ = QStringLiteral("fake-service-%1").arg(counter.fetchAndAddRelaxed(1));
    thread_.start();
    // Moved before registering, so even the first call is handled on that thread.
    moveToThread(&thread_);
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_);
    // Short-circuits: on a failed connection nothing is registered and registered() stays false.
    registered_ = bus.isConnected() && bus.registerVirtualObject(path_, this, QDBusConnection::SingleNode) &&
                  bus.registerService(service_);
}

FakeService::~FakeService() {
    QDBusConnection bus(connectionName_);
    bus.unregisterService(service_);
    bus.unregisterObject(path_);
    QDBusConnection::disconnectFromBus(connectionName_);
    thread_.quit();
    thread_.wait();
}

QList<QDBusMessage> FakeService::calls(const QString& member) const {
    QMutexLocker lock(&mutex_);
    if (member.isEmpty()) return calls_;
    QList<QDBusMessage> matching;
    for (const QDBusMessage& call : calls_)
        if (call.member() == member) matching.append(call);
    return matching;
}

void FakeService::emitSignal(const QString& interface, const QString& name, const QVariantList& arguments) {
    QDBusMessage signal = QDBusMessage::createSignal(path_, interface, name);
    signal.setArguments(arguments);
    QDBusConnection(connectionName_).send(signal);
}

bool FakeService::waitForSignalsHandled(const QDBusConnection& bus) {
    const QString interface = QStringLiteral("org.tolvane.Test");
    const QString name = QStringLiteral("Marker");
    SignalCounter marker;
    // Listening on the caller's own connection puts the marker into the same ordered stream as the
    // signals it must follow.
    QDBusConnection receiver(bus);
    if (!receiver.connect(QString(), path_, interface, name, &marker, SLOT(receive()))) return false;
    // A call answered by the bus itself: the match rule above has reached it before the marker is sent.
    receiver.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    emitSignal(interface, name, {});
    // The waiting loop runs the caller's event loop, which is where receivers on the main thread
    // are called.
    const bool arrived = waitUntil([&] { return marker.received > 0; }, 30'000);
    receiver.disconnect(QString(), path_, interface, name, &marker, SLOT(receive()));
    return arrived;
}

bool FakeService::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    // Answered before it is recorded: a test that sees the call knows that the reply goes out ahead
    // of any signal it sends next.
    answer_(message, connection);
    QMutexLocker lock(&mutex_);
    calls_.append(message);
    return true;
}

QString FakeService::introspect(const QString&) const { return {}; }

FakeService::Answer replyWith(QVariantList arguments) {
    return [arguments](const QDBusMessage& call, const QDBusConnection& bus) { bus.send(call.createReply(arguments)); };
}

FakeService::Answer hang() {
    return [](const QDBusMessage&, const QDBusConnection&) {};
}

bool privateSessionBus() {
    return qEnvironmentVariableIsSet("TOLVANE_TEST_SESSION_BUS") && QDBusConnection::sessionBus().isConnected();
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        // Events are handled for up to 20 ms at a time, with a 5 ms sleep between rounds, so the
        // loop neither spins nor overshoots the deadline by much.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!done()) QThread::msleep(5);
    }
    return true;
}

}  // namespace tolvane::testing_dbus
