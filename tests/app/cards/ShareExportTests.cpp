// The desktop's share-menu launcher: showing the card's file in the file manager never waits on the
// session bus, and without a file manager there the folder itself is opened.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>
#include <QTest>
#include <QUrl>

#include "TolvaneApp/cards/ShareExport.hpp"

namespace tolvane {
namespace {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

// Runs without a bus, and once more on a private session bus with no file manager on it (label dbus).
TEST(ShareExport, ShowInFolderOpensTheFolderWhenNoFileManagerAnswers) {
    const bool privateBus = qEnvironmentVariableIsSet("TOLVANE_TEST_SESSION_BUS");
    if (!privateBus) qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tolvane-test-bus");
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    ShareExport::desktopLauncher()->showInFolder(QStringLiteral("/tmp/TolvaneShare/Tolvane 本周-年鉴.png"));
    if (privateBus) {
        EXPECT_TRUE(catcher.urls.isEmpty());  // the click returned before the bus answered
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !catcher.urls.isEmpty(); }, 30'000));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/TolvaneShare"))});
}

}  // namespace
}  // namespace tolvane

#include "ShareExportTests.moc"
