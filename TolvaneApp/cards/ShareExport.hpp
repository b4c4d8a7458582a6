#pragma once
// Getting a composed card out of the app: its PNG data, a copy on the clipboard, a PNG file saved where
// the user chose, a file in the private share folder, and the small menu that hands that file on
// (open it, show it in the file manager, copy the file).
#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "TolvaneApp/cards/ShareOptions.hpp"
#include "TolvaneApp/model/ShareBundle.hpp"

class QMenu;
class QWidget;

namespace tolvane::ShareExport {

/// The card as PNG data (1080 × 1350, opaque); none without a bundle or when encoding fails.
std::optional<QByteArray> pngData(const std::optional<ShareBundle>& bundle, const ShareOptions& options);

/// Puts the card image on the clipboard as its only content. False without a bundle.
bool copyImage(const std::optional<ShareBundle>& bundle, const ShareOptions& options);

/// Writes `data` to `path` atomically (a temporary file beside it, then a rename): the status line
/// "已存储到 <folder> 文件夹。" or "存储失败：<reason>", the reason as the system words it in the
/// user's language (`systemReason`).
QString saveTo(const QString& path, const QByteArray& data);
/// The system's text for an error number (strerror), in the language of the user's LC_MESSAGES.
QString systemReason(int code);

/// Where the save dialog opens: the user's pictures folder (XDG_PICTURES_DIR) when it exists, else the
/// home folder; never the working folder.
QString saveFolder();

/// The private folder for files handed to other programs: "TolvaneShare" in $XDG_RUNTIME_DIR, else in
/// the user's cache folder; created with mode 0700 and refused when it is not a folder of this user's
/// own (a symbolic link, another owner). None when no such folder can be had.
std::optional<QString> shareFolder();

/// Writes the card PNG into the share folder under its default file name, replacing an older one; the
/// file's path, or none.
std::optional<QString> writeTempFile(const std::optional<ShareBundle>& bundle, const ShareOptions& options);

/// What the share menu does with a file; the desktop's programs stand behind it.
class Launcher {
public:
    virtual ~Launcher() = default;
    virtual void open(const QString& path) = 0;
    virtual void showInFolder(const QString& path) = 0;
    virtual void copyFile(const QString& path) = 0;
};
/// The desktop's: the default application, the file manager (its D-Bus interface, else the folder) and
/// the clipboard.
std::shared_ptr<Launcher> desktopLauncher();

/// The menu shown under the share button for the file: "用默认应用打开", "在文件管理器中显示", "复制文件".
QMenu* shareMenu(const QString& path, std::shared_ptr<Launcher> launcher, QWidget* parent);

}  // namespace tolvane::ShareExport
