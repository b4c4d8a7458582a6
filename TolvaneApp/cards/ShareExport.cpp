/*
 * Moves a rendered card out of the app by several routes. `pngData` and `copyImage` render the
 * card again from the bundle each time. `saveTo` writes given bytes through FileSystem and turns
 * the result into a status line. `writeTempFile` chains `pngData`, `shareFolder` and `writeFile`
 * to leave a PNG in the private folder. `shareMenu` then passes that path to a Launcher, whose
 * desktop version uses QDesktopServices, D-Bus and the clipboard.
 */
#include "TolvaneApp/cards/ShareExport.hpp"

#include <QBuffer>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "TolvaneApp/cards/ShareCard.hpp"
#include "TolvaneApp/cards/ShareSheetRules.hpp"
#include "TolvaneCore/platform/FileSystem.hpp"

namespace tolvane::ShareExport {

std::optional<QByteArray> pngData(const std::optional<ShareBundle>& bundle, const ShareOptions& options) {
    if (!bundle) return std::nullopt;
    const QImage image = renderCard(*bundle, options);
    if (image.isNull()) return std::nullopt;
    QByteArray data;
    QBuffer buffer(&data);
    // The buffer writes straight into `data`; a failed open or PNG encode gives none.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return std::nullopt;
    return data;
}

bool copyImage(const std::optional<ShareBundle>& bundle, const ShareOptions& options) {
    if (!bundle) return false;
    const QImage image = renderCard(*bundle, options);
    if (image.isNull()) return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Clearing first drops whatever formats the clipboard held, so the image is its only content.
    clipboard->clear();
    clipboard->setImage(image);
    return true;
}

namespace {

// Writes `data` to `path` through a temporary file beside it, renamed over `path`; the reason when that fails.
std::optional<QString> writeFile(const QString& path, const QByteArray& data) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (file.write(data) != data.size()) {
        // The reason is read before `cancelWriting`, which throws the temporary away and leaves
        // the file at `path` as it was.
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    // `commit` replaces `path` with the temporary; a failure there is also reported as a reason.
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

}  // namespace

QString systemReason(int code) {
    char buffer[256];
    // The GNU `strerror_r` may return a static string instead of filling `buffer`, so its return
    // value is what gets used. The text is in the locale's encoding, hence `fromLocal8Bit`.
    return QString::fromLocal8Bit(::strerror_r(code, buffer, sizeof buffer));  // the GNU form: the text
}

QString saveTo(const QString& path, const QByteArray& data) {
    try {
        FileSystem::writeAtomically(QFile::encodeName(path).toStdString(),
                                    std::string_view(data.constData(), static_cast<size_t>(data.size())));
    } catch (const FileSystemError& e) {
        // The exception's code is read as an errno value for `strerror_r`.
        return ShareSheetRules::saveFailedStatus(systemReason(e.code()));
    }
    // Only the folder's own name appears: saving to "a/Pictures/card.png" reports "Pictures".
    return ShareSheetRules::savedStatus(QFileInfo(path).dir().dirName());
}

QString saveFolder() {
    // The folder test is passed in, so the rule itself needs no file system.
    return ShareSheetRules::saveFolder(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                       QDir::homePath(), [](const QString& path) { return QFileInfo(path).isDir(); });
}

std::optional<QString> shareFolder() {
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // $XDG_RUNTIME_DIR is used only when it is set, absolute and an existing folder; otherwise the
    // generic cache folder is used.
    if (base.isEmpty() || !QDir::isAbsolutePath(base) || !QFileInfo(base).isDir())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty()) return std::nullopt;
    // Creates the base first so the single-level `mkdir` below can succeed. If this fails, that
    // `mkdir` fails too and gives none.
    QDir().mkpath(base);
    const QString folder = base + QStringLiteral("/TolvaneShare");
    const QByteArray native = QFile::encodeName(folder);
    // EEXIST is accepted so an existing folder is reused; it is still checked below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    // Only a real folder of this user's own is used: never a link or a folder someone else made.
    struct stat st {};
    // `lstat` does not follow links, so a symbolic link fails the S_ISDIR test instead of passing
    // as its target.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return std::nullopt;
    // The mode is reset only when it differs, which also covers bits the umask took off at
    // creation.
    if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0) return std::nullopt;
    return folder;
}

std::optional<QString> writeTempFile(const std::optional<ShareBundle>& bundle, const ShareOptions& options) {
    const auto data = pngData(bundle, options);
    if (!data) return std::nullopt;
    const auto folder = shareFolder();
    if (!folder) return std::nullopt;
    const QString path = *folder + QStringLiteral("/") + ShareSheetRules::fileName(options);
    // `writeFile` returns a value only on failure. The reason is dropped, and the result is none.
    if (writeFile(path, *data)) return std::nullopt;
    return path;
}

namespace {

class DesktopLauncher final : public Launcher {
public:
    void open(const QString& path) override { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

    // The file manager is asked without waiting for its answer (the menu runs on the GUI thread); without
    // one on the bus, or when it declines, the folder itself is opened.
    void showInFolder(const QString& path) override {
        const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            QDesktopServices::openUrl(folder);
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // ShowItems takes a list of item URIs and a startup id, which is left empty.
        call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        // Parented to qApp so the watcher outlives this call until the reply arrives. The slot
        // then frees it with `deleteLater`.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), qApp);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp, [folder](QDBusPendingCallWatcher* w) {
            // An error reply, including a bus with no file manager on it, falls back to opening
            // the containing folder.
            if (w->isError()) QDesktopServices::openUrl(folder);
            w->deleteLater();
        });
    }

    void copyFile(const QString& path) override {
        const QUrl url = QUrl::fromLocalFile(path);
        auto* mime = new QMimeData;
        mime->setUrls({url});
        // The GNOME clipboard format: "copy", a newline, then the file URL, so file managers can
        // paste the file itself.
        mime->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
        QGuiApplication::clipboard()->setMimeData(mime);
    }
};

}  // namespace

std::shared_ptr<Launcher> desktopLauncher() { return std::make_shared<DesktopLauncher>(); }

QMenu* shareMenu(const QString& path, std::shared_ptr<Launcher> launcher, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("share-menu"));
    const QStringList titles = ShareSheetRules::shareMenuTitles();
    // The menu is the context object, so the actions go with it. Each lambda holds its own copy of
    // the shared launcher and the path.
    menu->addAction(titles.at(0), menu, [launcher, path] { launcher->open(path); });
    menu->addAction(titles.at(1), menu, [launcher, path] { launcher->showInFolder(path); });
    menu->addAction(titles.at(2), menu, [launcher, path] { launcher->copyFile(path); });
    return menu;
}

}  // namespace tolvane::ShareExport
