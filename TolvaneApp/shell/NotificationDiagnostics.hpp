#pragma once
// The notification diagnostics ("--diagnose-notifications"): a short report, one line at a time on
// standard output, of how the desktop treats the app's notifications, optionally with a test
// notification; then the app quits. "--status-only" stops after the status; "--post-test" shows the
// notification server's settings, posts a test notification and lists those still shown.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TolvaneApp/model/Notifying.hpp"
#include "TolvaneApp/notify/NotificationBus.hpp"

class QDBusMessage;

namespace tolvane {

namespace DiagnosticsLines {
/// "bundle: <id or -> at <path>".
QString bundle(const std::optional<std::string>& id, const QString& path);
/// "before: <status>" or "after: <status>".
QString status(const char* label, Notifying::Status status);
/// The server's stand-in for the notification settings, from whether it answered and its
/// capabilities: alert and style enabled/banner when it answers, sound when it can play sounds, the
/// notification centre when it keeps notifications, never the lock screen.
QString settings(bool answered, const QStringList& capabilities);
/// "delivered: <n> [\"t1\", \"t2\"]".
QString delivered(const QStringList& titles);
/// "request: granted=<true|false> error=<text or ->".
QString request(bool granted, const std::optional<std::string>& error);
}  // namespace DiagnosticsLines

class NotificationDiagnostics : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        /// Ends the application.
        std::function<void()> quit;
        /// Writes one line; standard output, flushed, when empty.
        std::function<void(const QString&)> print;
        int firstWaitMs = 2000;
        int secondWaitMs = 4000;
        /// The longest wait for the notification server's answer to each call.
        int callTimeoutMs = NotificationBus::callTimeoutMs;
    };

    /// `arguments` are the process's arguments; `notifier` outlives this object.
    NotificationDiagnostics(Notifying& notifier, std::set<std::string> arguments, Hooks hooks, QObject* parent = nullptr);

    /// Prints the bundle line and goes on in the event loop.
    void start();

private slots:
    void notificationClosed(uint id, uint reason);

private:
    void print(const QString& line);
    void afterStatus(Notifying::Status status);
    /// Calls the notification service within the time limit; `done` gets its reply or the error (at
    /// once when there is no session bus).
    void callService(const QDBusMessage& call, std::function<void(const QDBusMessage& reply)> done);
    void readSettings();
    void postTest(bool answered, const QStringList& capabilities);
    void listDelivered();
    void requestPermission();
    void finish();

    struct Posted {
        uint serverId = 0;
        QString requestId;  // "diag#" and the seconds; the server knows only its own id
        QString title;
    };

    Notifying& notifier_;
    std::set<std::string> arguments_;
    Hooks hooks_;
    std::vector<Posted> posted_;
};

}  // namespace tolvane
