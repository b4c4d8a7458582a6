#pragma once
// One Tolvane per data folder on the desktop: the first start owns a name on the session bus and serves
// the freedesktop application interface (org.freedesktop.Application, "Activate") there; a later start on
// the same data folder asks it to come forward and ends. Without a session bus every start runs.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <string>

namespace tolvane {

class AppInstance : public QObject {
    Q_OBJECT
public:
    /// The bus name of the instance on a data folder: the app's id ("com.mevra.tolvane") for the user's
    /// own data folder (no sandbox), else the id and ".s" with eight hex digits of a hash of the sandbox's
    /// data folder, spelled as its canonical path (so "./box", its absolute path and a link to it agree).
    static QString busName(const std::optional<std::string>& sandboxRoot);
    /// The object path of the application interface: the bus name with "/" for ".", from "/".
    static QString objectPath(const QString& busName);
    /// The desktop's hints for the window that comes forward, from this process's environment: its
    /// startup id and activation token, as a launcher hands them to the program it starts. Read it before
    /// the QApplication is made: Qt's X11 plugin takes the startup id out of the environment.
    static QVariantMap platformData();

    enum class Claim {
        ours,     ///< this process owns the name and answers "Activate"
        theirs,   ///< another process owns it
        noBus,    ///< no session bus (or it refused to answer): this process runs on its own
    };

    /// The instance named `busName` on `bus` (the session bus by default).
    explicit AppInstance(QString busName, QDBusConnection bus = QDBusConnection::sessionBus());
    ~AppInstance() override;

    /// Serves the application interface and asks the bus for the name, without queueing for it.
    Claim claim();
    /// Asks the owner of the name to come forward, waiting at most `timeoutMs`; the error's text, or
    /// none when it answered.
    std::optional<QString> activateRunning(const QVariantMap& platformData, int timeoutMs = 5000);

    /// The start of the program: none when this process is to run as the app (it owns the name, or there
    /// is no session bus), else the exit code after handing `platformData` over to the running one (0,
    /// or 1 with a line on standard error when it did not answer).
    std::optional<int> startOrHandOver(const QVariantMap& platformData = {});

    /// Called on "Activate" with the platform data's activation token (empty when none).
    void setActivationHandler(std::function<void(const QString& activationToken)> handler);

    /// The activation token of the platform data: "activation-token", else "desktop-startup-id".
    static QString activationToken(const QVariantMap& platformData);

private:
    friend class ApplicationAdaptor;
    void activated(const QVariantMap& platformData);

    QString busName_;
    QDBusConnection bus_;
    bool registered_ = false;
    bool owned_ = false;
    std::function<void(const QString&)> handler_;
};

}  // namespace tolvane
