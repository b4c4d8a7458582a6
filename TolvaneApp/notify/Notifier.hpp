#pragma once
#include <QDBusConnection>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TolvaneApp/model/Notifying.hpp"
#include "TolvaneApp/notify/SettingsPrograms.hpp"

namespace tolvane {

/// Desktop notifications over org.freedesktop.Notifications on the session bus.
///
/// `available` means the program runs from where it was installed (its desktop entry beside it, see
/// AppIdentity) and a session bus is connected. There is no per-application permission on Linux:
/// the status is `allowed` when the notification server answers, else `unavailable`; asking for
/// permission asks the server for its information and counts an answer as granted. The app is
/// always listed in the settings. A notification's identifier is the alert's id, "#" and the whole
/// seconds since 1970; posting the same identifier again replaces the earlier notification
/// (`replaces_id`). Bodies are escaped when the server parses markup in them. Each notification carries
/// the app's icon and the "default" action, so that a click on it calls the activation handler.
///
/// Answers, failed requests and failed posts are logged to standard error and syslog with lines that
/// begin "Tolvane notifications: ".
class Notifier final : public QObject, public Notifying {
    Q_OBJECT
  public:
    struct Options {
        /// The bus to use; empty means the session bus.
        QString busAddress;
        /// Whether the screen-lock check may ask logind on the system bus.
        bool askLogind = true;
        /// Time-out of each screen-lock question.
        int lockTimeoutMs = 500;
        /// Time-out of each call to the notification server.
        int callTimeoutMs = 5000;
        /// Seconds since 1970; the system clock when empty.
        std::function<double()> clock;
        /// Starts a program with fixed arguments and no shell; true when it started.
        /// `QProcess::startDetached` when empty.
        std::function<bool(const QString& program, const QStringList& arguments)> startProgram;
        /// Whether the program is the installed one; AppIdentity's answer for this program when empty.
        std::function<bool()> installed;
        /// The full path of a program on PATH, empty when there is none; QStandardPaths::findExecutable
        /// when empty.
        std::function<QString(const QString& name)> findProgram;
    };

    /// The one instance of the app, created on first use and kept until the process ends.
    static Notifier& shared();

    Notifier();
    explicit Notifier(Options options);
    ~Notifier() override;

    bool available() const override;
    bool installed() const override;
    /// Whether one of the desktops' notification settings programs (SettingsPrograms) is on PATH.
    bool hasSettingsProgram() const override;
    bool isListedInSettings() const override { return true; }
    bool delegateSet() const override;
    std::optional<std::string> lastError() const override;

    QFuture<Status> status() override;
    QFuture<bool> requestPermission() override;
    void installDelegate() override;
    void post(const UsageAlert& alert) override;
    void openSettings() override;
    void openFocusSettings() override;

    /// Called on this object's thread when the user clicks one of the notifications posted here, with
    /// the activation token the server sent for it (empty when none): the app brings its window forward.
    void setActivationHandler(std::function<void(const QString& activationToken)> handler);

    /// Whether the session reports a locked screen (see ScreenLock::locked). Blocks for up to two
    /// seconds when services hang: call it off the main thread.
    bool screenLocked() const;

    /// The most server ids kept for replacing notifications.
    static constexpr int maxRemembered = 256;

  private slots:
    void notificationClosed(uint id, uint reason);
    void actionInvoked(uint id, const QString& actionKey);
    void activationToken(uint id, const QString& token);

  private:
    Status statusNow() const;
    bool requestPermissionNow();
    void postNow(const UsageAlert& alert);
    bool markDelegateSet();
    void listen();
    bool isOurs(uint serverId) const;
    void setLastError(std::optional<std::string> text);
    double now() const;
    void remember(const QString& identifier, uint serverId);
    uint serverIdFor(const QString& identifier) const;
    std::vector<SettingsPrograms::Command> settingsPrograms() const;
    void startFirstSettingsProgram();

    Options options_;
    QString ownConnectionName_;
    QDBusConnection bus_;
    mutable QMutex mutex_;
    bool delegateSet_ = false;
    bool listening_ = false;
    std::function<void(const QString&)> activationHandler_;
    QHash<uint, QString> activationTokens_;
    std::optional<std::string> lastError_;
    QHash<QString, uint> serverIds_;
    std::deque<QString> rememberedOrder_;
    QThreadPool requests_;
    QThreadPool posts_;  // one at a time, so that a post sees the server id of the one before it
};

}  // namespace tolvane
