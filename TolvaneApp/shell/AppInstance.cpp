/*
 * Keeps to one running app per data folder over the D-Bus session bus. busName derives the name
 * from the app id, with a hash of the sandbox folder when there is one, and objectPath derives the
 * path from that name. startOrHandOver calls claim, which exports the adaptor's object and then
 * asks for the name. When another process holds the name, it sends "Activate" with the platform
 * data and returns an exit code. In the process that owns the name, the adaptor forwards an
 * incoming "Activate" to the handler with the extracted token. The destructor gives up only what
 * claim obtained.
 */
#include "TolvaneApp/shell/AppInstance.hpp"

#include <QCryptographicHash>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <filesystem>
#include <iostream>
#include <system_error>

#include "TolvaneApp/notify/AppIdentity.hpp"
#include "TolvaneCore/platform/Locations.hpp"

namespace tolvane {

/// org.freedesktop.Application as the app serves it: "Activate" brings it forward.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    // The adaptor is a child of the instance and is exported with it by ExportAdaptors in claim.
    explicit ApplicationAdaptor(AppInstance* instance) : QDBusAbstractAdaptor(instance), instance_(instance) {}

public slots:
    // Reaches the private activated through the friend declaration.
    void Activate(const QVariantMap& platformData) { instance_->activated(platformData); }

private:
    AppInstance* instance_;
};

namespace {

const QString applicationInterface = QStringLiteral("org.freedesktop.Application");

/// The path as one spelling: absolute, without "." and "..", links resolved as far as it exists.
std::string canonical(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // If the absolute path cannot be formed, the input is returned unchanged.
    if (error) return path;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    // If resolution fails, falls back to a lexical normalisation, which resolves no links.
    std::string text = (error ? absolute.lexically_normal() : resolved).string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

QString AppInstance::busName(const std::optional<std::string>& sandboxRoot) {
    const QString id = QString::fromStdString(AppIdentity::desktopEntryId());
    if (!sandboxRoot) return id;
    // Both the root and the derived folder are canonicalised, so different spellings of one
    // sandbox hash the same text.
    const std::string folder = canonical(Locations::sandbox(canonical(*sandboxRoot)).appSupport);
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(folder), QCryptographicHash::Sha256);
    // Takes the first eight hex characters, four bytes of the SHA-256 digest, after ".s".
    return id + QStringLiteral(".s") + QString::fromLatin1(hash.toHex().left(8));
}

QString AppInstance::objectPath(const QString& busName) {
    // For example, "x.y.z" becomes "/x/y/z".
    return QLatin1Char('/') + QString(busName).replace(QLatin1Char('.'), QLatin1Char('/'));
}

QVariantMap AppInstance::platformData() {
    QVariantMap data;
    if (const QString id = qEnvironmentVariable("DESKTOP_STARTUP_ID"); !id.isEmpty())
        data.insert(QStringLiteral("desktop-startup-id"), id);
    if (const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN"); !token.isEmpty())
        data.insert(QStringLiteral("activation-token"), token);
    return data;
}

QString AppInstance::activationToken(const QVariantMap& platformData) {
    const QString token = platformData.value(QStringLiteral("activation-token")).toString();
    // The activation token wins; without it the startup id is used; with neither the result is
    // empty.
    return token.isEmpty() ? platformData.value(QStringLiteral("desktop-startup-id")).toString() : token;
}

AppInstance::AppInstance(QString busName, QDBusConnection bus) : busName_(std::move(busName)), bus_(std::move(bus)) {
    new ApplicationAdaptor(this);
}

AppInstance::~AppInstance() {
    // The name and the object are released only when claim actually got them.
    if (owned_) bus_.unregisterService(busName_);
    if (registered_) bus_.unregisterObject(objectPath(busName_));
}

AppInstance::Claim AppInstance::claim() {
    if (!bus_.isConnected() || !bus_.interface()) return Claim::noBus;
    // The object first: once the name is ours, "Activate" finds it.
    if (!registered_) registered_ = bus_.registerObject(objectPath(busName_), this, QDBusConnection::ExportAdaptors);
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus_.interface()->registerService(
        busName_, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    // An invalid reply counts as no bus, so this process runs on its own.
    if (!reply.isValid()) return Claim::noBus;
    // With DontQueueService, a name that is already taken comes back as not registered, which is
    // mapped to theirs.
    owned_ = reply.value() == QDBusConnectionInterface::ServiceRegistered;
    return owned_ ? Claim::ours : Claim::theirs;
}

std::optional<QString> AppInstance::activateRunning(const QVariantMap& platformData, int timeoutMs) {
    QDBusMessage call = QDBusMessage::createMethodCall(busName_, objectPath(busName_), applicationInterface, QStringLiteral("Activate"));
    // The map is sent as the single argument of Activate.
    call << platformData;
    // The event loop turns meanwhile, so that an owner in this same process can answer.
    const QDBusMessage reply = bus_.call(call, QDBus::BlockWithGui, timeoutMs);
    // Any reply message counts as success; otherwise the error's message is returned, or its name
    // when the message is empty.
    if (reply.type() == QDBusMessage::ReplyMessage) return std::nullopt;
    return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

std::optional<int> AppInstance::startOrHandOver(const QVariantMap& platformData) {
    // A running instance that ends between the two steps leaves the name free: one more try.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // ours or noBus means this process runs as the app.
        if (claim() != Claim::theirs) return std::nullopt;
        const std::optional<QString> failure = activateRunning(platformData);
        if (!failure) return 0;
        // On the first attempt, a name that is still registered means the owner is alive but did
        // not answer, so it fails; a freed name leads to a second claim. The second attempt always
        // fails here.
        if (attempt == 1 || bus_.interface()->isServiceRegistered(busName_).value()) {
            std::cerr << "错误：Tolvane 已在运行，但没有应答：" << failure->toStdString() << std::endl;
            return 1;
        }
    }
    return std::nullopt;
}

void AppInstance::setActivationHandler(std::function<void(const QString& activationToken)> handler) {
    handler_ = std::move(handler);
}

void AppInstance::activated(const QVariantMap& platformData) {
    // Without a handler, Activate is still answered but does nothing.
    if (handler_) handler_(activationToken(platformData));
}

}  // namespace tolvane

#include "AppInstance.moc"
