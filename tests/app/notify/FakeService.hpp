#pragma once
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

#include <functional>

namespace tolvane::testing_dbus {

/// A stand-in D-Bus service: it owns `service` on a connection of its own to the session bus and answers
/// every call to `path` with `answer`, which replies on `bus` (or does not, to hang the caller). It
/// records each call it receives once it has answered it. Calls are answered on a thread of the fake's own, so a test may block
/// its main thread while waiting for a reply.
class FakeService : public QDBusVirtualObject {
  public:
    using Answer = std::function<void(const QDBusMessage& call, const QDBusConnection& bus)>;

    FakeService(const QString& service, const QString& path, Answer answer);
    ~FakeService() override;

    /// Whether the service name and the object are registered.
    bool registered() const { return registered_; }
    /// The calls received so far with that member name ("Notify"); every call when empty.
    QList<QDBusMessage> calls(const QString& member = {}) const;
    /// Sends a signal from the object.
    void emitSignal(const QString& interface, const QString& name, const QVariantList& arguments);
    /// Waits until the receivers on `bus` have handled every signal sent so far: a marker signal sent
    /// after them arrives behind them, and receivers on the main thread are called in arrival order.
    bool waitForSignalsHandled(const QDBusConnection& bus);

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;

  private:
    QString service_;
    QString path_;
    QString connectionName_;
    Answer answer_;
    QThread thread_;
    bool registered_ = false;
    mutable QMutex mutex_;
    QList<QDBusMessage> calls_;
};

/// Counts the signals it receives.
class SignalCounter : public QObject {
    Q_OBJECT
  public:
    int received = 0;
  public slots:
    void receive() { ++received; }
};

/// Replies with the arguments.
FakeService::Answer replyWith(QVariantList arguments);
/// Never replies.
FakeService::Answer hang();

/// Whether the tests run inside a D-Bus session of their own (scripts/with-session-bus.sh): fakes are
/// never registered on a desktop's real session bus.
bool privateSessionBus();

/// Runs the event loop until `done` holds or `timeoutMs` have passed; the final value of `done`. The
/// bound only guards against a hang; a loaded machine may be slow.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 30'000);

}  // namespace tolvane::testing_dbus
