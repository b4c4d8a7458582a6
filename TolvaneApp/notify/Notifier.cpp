/*
 * Sends the app's desktop notifications and tracks clicks on them. Server calls run on private
 * thread pools: status and permission checks on requests_, and posts on posts_, one at a time.
 * Shared state (the delegate and listening flags, the last error, the handler, tokens and
 * remembered server ids) sits behind one mutex. A post stores the server's id under the
 * notification's identifier, so a later post of that identifier replaces it. The
 * NotificationClosed, ActivationToken and ActionInvoked signals then forget ids, hold tokens and
 * call the activation handler.
 */
#include "TolvaneApp/notify/Notifier.hpp"

#include <QAtomicInt>
#include <QDBusError>
#include <QDBusMessage>
#include <QDateTime>
#include <QDebug>
#include <QMutexLocker>
#include <QProcess>
#include <QPromise>
#include <QStandardPaths>
#include <QVariantMap>

#include <syslog.h>

#include <memory>
#include <utility>

#include "TolvaneApp/notify/AppIdentity.hpp"
#include "TolvaneApp/notify/NotificationBus.hpp"
#include "TolvaneApp/notify/ScreenLock.hpp"
#include "TolvaneCore/base/Saturating.hpp"
#include "TolvaneCore/base/Text.hpp"

namespace tolvane {
namespace {

using NotificationBus::interfaceName;
using NotificationBus::objectPath;
using NotificationBus::service;

// Stored as the last error when permission is asked for while the screen is locked.
constexpr const char* lockedText = "屏幕锁定时不申请通知权限";

// Each line goes to Qt's info log and to syslog; passing it as the "%s" argument keeps a percent
// sign in a server message from being read as a format directive.
void logLine(const QString& text) {
    const QString line = QStringLiteral("Tolvane notifications: ") + text;
    qInfo().noquote() << line;
    syslog(LOG_USER | LOG_NOTICE, "%s", line.toUtf8().constData());
}

QString fullDescription(const QDBusMessage& reply) { return reply.errorName() + QStringLiteral(": ") + reply.errorMessage(); }

/// A description of the failure for the user: the server's text, else the error's name.
std::string userDescription(const QDBusMessage& reply) {
    return (reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage()).toStdString();
}

/// Servers that parse markup in bodies read `&`, `<` and `>` as markup: texts from the logs must not.
QString escapeMarkup(QString text) {
    // & has to be replaced first: done after < and >, it would turn the &lt; and &gt; just written
    // into &amp;lt; and &amp;gt;.
    text.replace(u'&', QStringLiteral("&amp;"));
    text.replace(u'<', QStringLiteral("&lt;"));
    text.replace(u'>', QStringLiteral("&gt;"));
    return text;
}

template <typename T, typename Work>
QFuture<T> runOn(QThreadPool& pool, Work work) {
    // The promise is shared with the task so that it outlives this call. It is started here, so
    // the returned future already counts as running, and it gets its one result and is finished on
    // the pool thread.
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    pool.start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

QDBusConnection connectionFor(const Notifier::Options& options, QString& ownName) {
    // An empty address uses the session bus and leaves ownName empty, which tells the destructor
    // there is nothing to disconnect. Any other address opens a private connection under a name
    // numbered by a process-wide atomic counter, so each Notifier gets a distinct name.
    if (options.busAddress.isEmpty()) return QDBusConnection::sessionBus();
    static QAtomicInt counter;
    ownName = QStringLiteral("tolvane-notifier-%1").arg(counter.fetchAndAddRelaxed(1));
    return QDBusConnection::connectToBus(options.busAddress, ownName);
}

}  // namespace

Notifier& Notifier::shared() {
    static Notifier* const instance = new Notifier();  // lives until the process ends
    return *instance;
}

Notifier::Notifier() : Notifier(Options{}) {}

Notifier::Notifier(Options options)
    : options_(std::move(options)), bus_(connectionFor(options_, ownConnectionName_)) {
    requests_.setMaxThreadCount(2);
    posts_.setMaxThreadCount(1);
}

Notifier::~Notifier() {
    // Queued tasks use bus_ and this object, so both pools drain before the private connection is
    // closed.
    requests_.waitForDone();
    posts_.waitForDone();
    if (!ownConnectionName_.isEmpty()) QDBusConnection::disconnectFromBus(ownConnectionName_);
}

bool Notifier::installed() const {
    return options_.installed ? options_.installed() : AppIdentity::installedAt(AppIdentity::programDir());
}

bool Notifier::available() const { return installed() && bus_.isConnected(); }

std::vector<SettingsPrograms::Command> Notifier::settingsPrograms() const {
    if (options_.findProgram) return SettingsPrograms::found(options_.findProgram);
    return SettingsPrograms::found([](const QString& name) { return QStandardPaths::findExecutable(name); });
}

bool Notifier::hasSettingsProgram() const { return !settingsPrograms().empty(); }

bool Notifier::delegateSet() const {
    QMutexLocker lock(&mutex_);
    return delegateSet_;
}

std::optional<std::string> Notifier::lastError() const {
    QMutexLocker lock(&mutex_);
    return lastError_;
}

void Notifier::setLastError(std::optional<std::string> text) {
    QMutexLocker lock(&mutex_);
    lastError_ = std::move(text);
}

double Notifier::now() const {
    if (options_.clock) return options_.clock();
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

bool Notifier::screenLocked() const { return ScreenLock::locked(bus_, options_.lockTimeoutMs, options_.askLogind); }

QFuture<Notifying::Status> Notifier::status() {
    return runOn<Status>(requests_, [this] { return statusNow(); });
}

Notifying::Status Notifier::statusNow() const {
    if (!available()) return Status::unavailable;
    const QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath, interfaceName, "GetServerInformation");
    const QDBusMessage reply = bus_.call(call, QDBus::Block, options_.callTimeoutMs);
    // Any reply to GetServerInformation counts as allowed, whatever it holds; an error or a
    // time-out after callTimeoutMs counts as unavailable.
    return reply.type() == QDBusMessage::ReplyMessage ? Status::allowed : Status::unavailable;
}

QFuture<bool> Notifier::requestPermission() {
    return runOn<bool>(requests_, [this] { return requestPermissionNow(); });
}

bool Notifier::requestPermissionNow() {
    if (!available()) return false;
    // A locked screen stops the request before any server call.
    if (screenLocked()) {
        setLastError(std::string(lockedText));
        return false;
    }
    // The delegate is installed before the server is asked, so the signals are heard even when the
    // server then fails; a success clears any earlier error.
    installDelegate();
    const QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath, interfaceName, "GetServerInformation");
    const QDBusMessage reply = bus_.call(call, QDBus::Block, options_.callTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        setLastError(std::nullopt);
        logLine(QStringLiteral("requestAuthorization granted=1"));
        return true;
    }
    setLastError(userDescription(reply));
    logLine(QStringLiteral("requestAuthorization error ") + fullDescription(reply));
    return false;
}

bool Notifier::markDelegateSet() {
    QMutexLocker lock(&mutex_);
    // Test and set under the lock, so only the first caller gets true and installs the delegate.
    if (delegateSet_) return false;
    delegateSet_ = true;
    return true;
}

void Notifier::installDelegate() {
    if (!available() || !markDelegateSet()) return;
    listen();
}

void Notifier::listen() {
    {
        // The flag is set under the lock and the signals are connected after it is released. A
        // second caller, from post or installDelegate, returns at once, so each signal is
        // connected once.
        QMutexLocker lock(&mutex_);
        if (listening_) return;
        listening_ = true;
    }
    bus_.connect(service, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                 SLOT(notificationClosed(uint, uint)));
    bus_.connect(service, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                 SLOT(actionInvoked(uint, QString)));
    bus_.connect(service, objectPath, interfaceName, QStringLiteral("ActivationToken"), this,
                 SLOT(activationToken(uint, QString)));
}

void Notifier::setActivationHandler(std::function<void(const QString& activationToken)> handler) {
    QMutexLocker lock(&mutex_);
    activationHandler_ = std::move(handler);
}

void Notifier::notificationClosed(uint id, uint /*reason*/) {
    // The close reason is ignored. Any stored token is dropped, and every remembered identifier
    // with this server id leaves both the order and the id map.
    QMutexLocker lock(&mutex_);
    activationTokens_.remove(id);
    std::erase_if(rememberedOrder_, [&](const QString& identifier) {
        if (serverIds_.value(identifier) != id) return false;
        serverIds_.remove(identifier);
        return true;
    });
}

bool Notifier::isOurs(uint serverId) const {
    QMutexLocker lock(&mutex_);
    // A linear scan over at most maxRemembered entries; an id that was closed or evicted no longer
    // counts.
    for (auto it = serverIds_.cbegin(); it != serverIds_.cend(); ++it)
        if (it.value() == serverId) return true;
    return false;
}

// The server sends the token that lets the app take the focus just before the action it belongs to.
void Notifier::activationToken(uint id, const QString& token) {
    if (!isOurs(id)) return;
    // isOurs takes the mutex itself, so the lock is taken only after it returns.
    QMutexLocker lock(&mutex_);
    activationTokens_.insert(id, token);
}

// Signals of the service reach every client: only clicks on notifications posted here count.
void Notifier::actionInvoked(uint id, const QString& actionKey) {
    if (actionKey != NotificationBus::defaultAction || !isOurs(id)) return;
    std::function<void(const QString&)> handler;
    QString token;
    {
        // The handler is copied and the token taken under the lock, then the handler runs outside
        // it, so it may call back into this object. take removes the token, so it is used once,
        // and gives an empty string when none came.
        QMutexLocker lock(&mutex_);
        handler = activationHandler_;
        token = activationTokens_.take(id);
    }
    if (handler) handler(token);
}

void Notifier::remember(const QString& identifier, uint serverId) {
    QMutexLocker lock(&mutex_);
    // A known identifier only gets its new server id and keeps its place; a new one is appended.
    // Beyond maxRemembered the oldest are forgotten, so the 257th identifier evicts the first.
    if (!serverIds_.contains(identifier)) rememberedOrder_.push_back(identifier);
    serverIds_.insert(identifier, serverId);
    while (rememberedOrder_.size() > static_cast<size_t>(maxRemembered)) {
        serverIds_.remove(rememberedOrder_.front());
        rememberedOrder_.pop_front();
    }
}

uint Notifier::serverIdFor(const QString& identifier) const {
    QMutexLocker lock(&mutex_);
    // An unknown identifier gives 0, which asks the server for a new notification instead of a
    // replacement.
    return serverIds_.value(identifier, 0);
}

void Notifier::post(const UsageAlert& alert) {
    if (!available()) return;
    // listen runs on the calling thread before the task is queued; the alert is captured by value,
    // so the task owns its copy.
    listen();  // a click on it must be heard
    posts_.start([this, alert] { postNow(alert); });
}

void Notifier::postNow(const UsageAlert& alert) {
    // Rechecked on the worker thread, which asks the server once more whether it answers.
    if (!available() || statusNow() != Status::allowed) return;

    const QDBusMessage capabilitiesCall =
        QDBusMessage::createMethodCall(service, objectPath, interfaceName, "GetCapabilities");
    const QDBusMessage capabilities = bus_.call(capabilitiesCall, QDBus::Block, options_.callTimeoutMs);
    // Without an answer the body is escaped too: a server that cannot say must not read markup in it.
    const bool parsesMarkup = capabilities.type() != QDBusMessage::ReplyMessage || capabilities.arguments().isEmpty() ||
                              capabilities.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));

    // now() truncated by saturatingTruncate, so posting the same alert twice within one second
    // reuses the stored server id and replaces the first notification.
    const QString identifier =
        QString::fromStdString(alert.id + "#" + Text::digits(saturatingTruncate(now())));
    const QString body = QString::fromStdString(alert.message);
    const QDBusMessage call =
        NotificationBus::notify(serverIdFor(identifier), QString::fromStdString(alert.title),
                                parsesMarkup ? escapeMarkup(body) : body,
                                {{QStringLiteral("x-tolvane-thread"), QString::fromUtf8(rawValue(alert.kind))}},
                                {NotificationBus::defaultAction, QStringLiteral("打开主窗口")});
    const QDBusMessage reply = bus_.call(call, QDBus::Block, options_.callTimeoutMs);
    // The reply's first argument is the server's id for the notification; a reply without
    // arguments is treated like an error.
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        remember(identifier, reply.arguments().constFirst().toUInt());
        return;
    }
    setLastError(userDescription(reply));
    logLine(QStringLiteral("add error ") + fullDescription(reply));
}

void Notifier::startFirstSettingsProgram() {
    // Commands are tried in the order SettingsPrograms::found returns them until one starts; if
    // none starts, nothing is reported.
    for (const SettingsPrograms::Command& command : settingsPrograms()) {
        const bool started = options_.startProgram ? options_.startProgram(command.program, command.arguments)
                                                   : QProcess::startDetached(command.program, command.arguments);
        if (started) return;
    }
}

void Notifier::openSettings() { startFirstSettingsProgram(); }

// "Do not disturb" lives in the same settings on these desktops.
void Notifier::openFocusSettings() { startFirstSettingsProgram(); }

}  // namespace tolvane
