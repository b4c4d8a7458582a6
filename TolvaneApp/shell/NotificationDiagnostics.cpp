/*
 * Runs the notification diagnostics as a chain of callbacks, printing one line per step to stdout
 * or to the print hook. start prints the bundle line and asks for the status, and afterStatus then
 * picks one branch. The status-only branch finishes at once. The post-test branch reads the
 * server's capabilities, posts a test notification, waits firstWaitMs, lists the titles not yet
 * closed, and finishes after secondWaitMs. The default branch requests permission and prints the
 * status again. Every branch ends in finish, which calls the quit hook.
 */
#include "TolvaneApp/shell/NotificationDiagnostics.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDateTime>
#include <QTimer>

#include <cstdio>

#include "TolvaneApp/model/QueuedResult.hpp"
#include "TolvaneApp/notify/AppIdentity.hpp"
#include "TolvaneApp/notify/NotificationBus.hpp"
#include "TolvaneCore/base/Brand.hpp"

namespace tolvane {

namespace {
QString brandName() { return QString::fromUtf8(Brand::name.data(), static_cast<qsizetype>(Brand::name.size())); }

/// The error's text as the diagnostics print it: its message, else its name.
QString errorText(const QDBusMessage& reply) {
    return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}
}  // namespace

namespace DiagnosticsLines {

QString bundle(const std::optional<std::string>& id, const QString& path) {
    // A missing bundle id prints as "-".
    return QStringLiteral("bundle: ") + (id ? QString::fromStdString(*id) : QStringLiteral("-")) + QStringLiteral(" at ") + path;
}

QString status(const char* label, Notifying::Status status) {
    return QString::fromUtf8(label) + QStringLiteral(": ") + QString::fromUtf8(caseName(status).data());
}

QString settings(bool answered, const QStringList& capabilities) {
    // The values of the notification-settings enumerations: 0 not supported, 1 disabled, 2 enabled;
    // the style 0 none, 1 banner.
    const int alert = answered ? 2 : 0;
    const int style = answered ? 1 : 0;
    // Sound is 2 only when the server lists "sound", else 0.
    const int sound = capabilities.contains(QStringLiteral("sound")) ? 2 : 0;
    // nc is 2 with "persistence" and 1 without; lock is always 0. For example, an answered server
    // with ["sound"] gives "settings: alert=2 style=1 sound=2 nc=1 lock=0".
    const int centre = capabilities.contains(QStringLiteral("persistence")) ? 2 : 1;
    return QStringLiteral("settings: alert=%1 style=%2 sound=%3 nc=%4 lock=0").arg(alert).arg(style).arg(sound).arg(centre);
}

QString delivered(const QStringList& titles) {
    QStringList quoted;
    // For example, titles A and B give: delivered: 2 ["A", "B"].
    for (const QString& t : titles) quoted << QStringLiteral("\"") + t + QStringLiteral("\"");
    return QStringLiteral("delivered: %1 [%2]").arg(titles.size()).arg(quoted.join(QStringLiteral(", ")));
}

QString request(bool granted, const std::optional<std::string>& error) {
    return QStringLiteral("request: granted=") + (granted ? QStringLiteral("true") : QStringLiteral("false")) +
           QStringLiteral(" error=") + (error ? QString::fromStdString(*error) : QStringLiteral("-"));
}

}  // namespace DiagnosticsLines

NotificationDiagnostics::NotificationDiagnostics(Notifying& notifier, std::set<std::string> arguments, Hooks hooks,
                                                 QObject* parent)
    : QObject(parent), notifier_(notifier), arguments_(std::move(arguments)), hooks_(std::move(hooks)) {}

void NotificationDiagnostics::print(const QString& line) {
    if (hooks_.print) {
        hooks_.print(line);
        return;
    }
    const QByteArray bytes = line.toUtf8() + '\n';
    // Flushes each line so a reader of a pipe sees it at once.
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void NotificationDiagnostics::start() {
    print(DiagnosticsLines::bundle(AppIdentity::bundleId(), AppIdentity::programDir()));
    deliverResult(notifier_.status(), this, [this](Notifying::Status status) { afterStatus(status); });
}

void NotificationDiagnostics::afterStatus(Notifying::Status status) {
    print(DiagnosticsLines::status("before", status));
    // --status-only takes precedence over --post-test.
    if (arguments_.count("--status-only")) {
        finish();
    } else if (arguments_.count("--post-test")) {
        readSettings();
    } else {
        requestPermission();
    }
}

void NotificationDiagnostics::callService(const QDBusMessage& call, std::function<void(const QDBusMessage&)> done) {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // No session bus: the call fails at once, with the reason the connection gave.
        const QDBusError cause = bus.lastError();
        const QDBusMessage failure = call.createErrorReply(
            cause.isValid() ? cause.name() : QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
            cause.isValid() && !cause.message().isEmpty() ? cause.message() : QStringLiteral("Not connected to D-Bus server"));
        // The failure is handed over on the next event-loop turn, so done always runs later, as
        // with a real call.
        QTimer::singleShot(0, this, [failure, done = std::move(done)] { done(failure); });
        return;
    }
    // A server that never answers ends the call at the time limit with an error.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, hooks_.callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        done(w->reply());
    });
}

void NotificationDiagnostics::readSettings() {
    callService(NotificationBus::call(QStringLiteral("GetCapabilities")), [this](const QDBusMessage& reply) {
        const bool answered = reply.type() == QDBusMessage::ReplyMessage;
        // With no answer, or no arguments, the list is empty, so settings prints zeros for sound.
        postTest(answered, answered && !reply.arguments().isEmpty() ? reply.arguments().constFirst().toStringList() : QStringList());
    });
}

void NotificationDiagnostics::postTest(bool answered, const QStringList& capabilities) {
    print(DiagnosticsLines::settings(answered, capabilities));
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Subscribes to NotificationClosed so that closed notifications leave posted_ before the
    // listing.
    if (bus.isConnected())
        bus.connect(NotificationBus::service, NotificationBus::objectPath, NotificationBus::interfaceName,
                    QStringLiteral("NotificationClosed"), this, SLOT(notificationClosed(uint, uint)));

    const QString title = brandName() + QStringLiteral(" 诊断通知");
    const QString requestId = QStringLiteral("diag#%1").arg(QDateTime::currentSecsSinceEpoch());
    const QDBusMessage call = NotificationBus::notify(0, title, QStringLiteral("这是一条诊断用的测试通知。"));
    callService(call, [this, title, requestId](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            print(QStringLiteral("add: error ") + errorText(reply));
        } else {
            // Keeps the server's id from the reply, the one notificationClosed matches on.
            posted_.push_back({reply.arguments().constFirst().toUInt(), requestId, title});
            print(QStringLiteral("add: ok"));
        }
        // The listing is scheduled whether or not posting succeeded.
        QTimer::singleShot(hooks_.firstWaitMs, Qt::PreciseTimer, this, &NotificationDiagnostics::listDelivered);
    });
}

void NotificationDiagnostics::notificationClosed(uint id, uint /*reason*/) {
    // Removes every entry with that id; the close reason is ignored.
    std::erase_if(posted_, [id](const Posted& p) { return p.serverId == id; });
}

void NotificationDiagnostics::listDelivered() {
    QStringList titles;
    // Titles still in posted_ count as delivered, since no close has arrived for them.
    for (const Posted& p : posted_) titles << p.title;
    print(DiagnosticsLines::delivered(titles));
    QTimer::singleShot(hooks_.secondWaitMs, Qt::PreciseTimer, this, &NotificationDiagnostics::finish);
}

void NotificationDiagnostics::requestPermission() {
    deliverResult(notifier_.requestPermission(), this, [this](bool granted) {
        // Prints the notifier's last error next to the grant result, then asks for the status once
        // more.
        print(DiagnosticsLines::request(granted, notifier_.lastError()));
        deliverResult(notifier_.status(), this, [this](Notifying::Status status) {
            print(DiagnosticsLines::status("after", status));
            finish();
        });
    });
}

void NotificationDiagnostics::finish() {
    // The end of every branch: the process ends through the quit hook.
    if (hooks_.quit) hooks_.quit();
}

}  // namespace tolvane
