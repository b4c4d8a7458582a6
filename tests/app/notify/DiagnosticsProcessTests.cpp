// The notification diagnostics of the built program against the fake notification server: the test
// notification, and the identity of a program run from its installed place.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "FakeNotificationServer.hpp"
#include "FakeService.hpp"
#include "tests/app/AppProcess.hpp"

namespace tolvane {
namespace {

using testing_dbus::FakeNotificationServer;

// The path of the built program, taken from the TOLVANE_APP_BINARY macro; every run here starts it
// as a child process through runApp.
const QString program = QStringLiteral(TOLVANE_APP_BINARY);

class DiagnosticsOnBus : public ::testing::Test {
  protected:
    // Skipped without a private session bus, because the fake takes the notification service's own
    // name on whatever session bus it connects to.
    void SetUp() override {
        if (!testing_dbus::privateSessionBus())
            GTEST_SKIP() << "needs a session bus of its own (scripts/with-session-bus.sh)";
        ASSERT_TRUE(server.registered());
    }
    // The first line printed by a program run from its build folder: no bundle id ("-") and its
    // canonical folder, so symlinks in the path do not break the comparison.
    QString bundleLine() const { return QStringLiteral("bundle: - at ") + QFileInfo(program).canonicalPath(); }

    // These capabilities are what the expected settings line in the first test is printed against.
    FakeNotificationServer server{{"body", "persistence", "sound"}};
};

TEST_F(DiagnosticsOnBus, theTestNotificationIsPostedAndListedAsDelivered) {
    const auto run = testing_app::runApp(program, {"--diagnose-notifications", "--post-test"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.lines.join('\n'), QStringList({bundleLine(), "before: unavailable",
                                                 "settings: alert=2 style=1 sound=2 nc=2 lock=0", "add: ok",
                                                 "delivered: 1 [\"Tolvane 诊断通知\"]"})
                                        .join('\n'));
    EXPECT_GE(run.elapsedMs, 5900);  // two and four seconds of waiting
    // Filtering by member leaves out the diagnostics' other calls, such as capabilities and server
    // information.
    const auto calls = server.calls("Notify");
    ASSERT_EQ(calls.size(), 1);
    // Notify's arguments in order: app name, replaces id, icon, summary, body, actions, hints,
    // timeout.
    const QVariantList a = calls[0].arguments();
    EXPECT_EQ(a.value(0).toString(), "Tolvane");
    EXPECT_EQ(a.value(3).toString(), "Tolvane 诊断通知");
    EXPECT_EQ(a.value(4).toString(), "这是一条诊断用的测试通知。");
    const QVariantMap hints = qdbus_cast<QVariantMap>(a.value(6));
    EXPECT_EQ(hints.value("sound-name").toString(), "message-new-instant");
    EXPECT_EQ(hints.value("desktop-entry").toString(), "com.mevra.tolvane");
    EXPECT_EQ(a.value(2).toString(), "com.mevra.tolvane");  // the installed icon's name
    // The diagnostics' test notification carries no actions.
    EXPECT_TRUE(qdbus_cast<QStringList>(a.value(5)).isEmpty());
}

TEST_F(DiagnosticsOnBus, aNotificationTheServerClosedIsNotDeliveredAndAFailedAddIsReported) {
    bool closed = false;
    // The hook may be called many times while the program runs. Once Notify is recorded, it closes
    // id 41 (the fake's first id) with reason 2 exactly once, so the delivered list ends up empty.
    const auto closedRun = testing_app::runApp(program, {"--diagnose-notifications", "--post-test"}, {}, testing_app::hungAfterMs, [&] {
        if (closed || server.calls("Notify").isEmpty()) return;
        server.emitSignal("NotificationClosed", {QVariant::fromValue(41u), QVariant::fromValue(2u)});
        closed = true;
    });
    ASSERT_TRUE(closedRun.finished);
    EXPECT_EQ(closedRun.lines.value(4), "delivered: 0 []");

    // From here on Notify gets the Failed error reply; the program still exits 0 and prints the
    // error's text on its add line.
    server.failNotify = true;
    const auto failedRun = testing_app::runApp(program, {"--diagnose-notifications", "--post-test"});
    ASSERT_TRUE(failedRun.finished);
    EXPECT_EQ(failedRun.exitCode, 0);
    // mid(3) skips the bundle, before and settings lines.
    EXPECT_EQ(failedRun.lines.mid(3).join('\n'), "add: error 通知服务出错\ndelivered: 0 []");
}

TEST_F(DiagnosticsOnBus, aProgramInstalledBesideItsDesktopEntryIsTheApp) {
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const QDir p(prefix.path());
    // bin beside share/applications is the layout installedAt looks for.
    ASSERT_TRUE(p.mkpath("bin") && p.mkpath("share/applications"));
    const QString installed = p.filePath("bin/tolvane");
    ASSERT_TRUE(QFile::copy(program, installed));
    QFile entry(p.filePath("share/applications/com.mevra.tolvane.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // A minimal entry is enough. With it present, the program prints its bundle id and asks for
    // permission, which the fake grants.
    entry.write("[Desktop Entry]\nType=Application\nName=Tolvane\nExec=tolvane\n");
    entry.close();

    const auto run = testing_app::runApp(installed, {"--diagnose-notifications"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.lines.join('\n'),
              QStringList({"bundle: com.mevra.tolvane at " + QFileInfo(installed).canonicalPath(), "before: allowed",
                           "request: granted=true error=-", "after: allowed"})
                  .join('\n'));
}

// A plain test rather than the fixture, because this service must never answer, which
// FakeNotificationServer cannot do.
TEST(DiagnosticsOnAServerThatNeverAnswers, eachCallEndsAtItsTimeLimitAndTheRunEnds) {
    if (!testing_dbus::privateSessionBus()) GTEST_SKIP() << "needs a session bus of its own (scripts/with-session-bus.sh)";
    // hang() leaves every call unanswered, so each of the program's bus calls can end only at its
    // own time limit.
    testing_dbus::FakeService silent(QStringLiteral("org.freedesktop.Notifications"),
                                     QStringLiteral("/org/freedesktop/Notifications"), testing_dbus::hang());
    ASSERT_TRUE(silent.registered());
    // Two calls of at most five seconds and six seconds of waiting, well within the bound; the bus's
    // own limit of 25 seconds a call would pass it.
    const auto run = testing_app::runApp(program, {"--diagnose-notifications", "--post-test"}, {}, 30000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // A call that times out still yields a line of its own, so the count stays at five.
    ASSERT_EQ(run.lines.size(), 5) << run.lines.join('\n').toStdString();
    // These are the values the program prints when the server never answers.
    EXPECT_EQ(run.lines.mid(1, 2).join('\n'), "before: unavailable\nsettings: alert=0 style=0 sound=0 nc=1 lock=0");
    EXPECT_TRUE(run.lines[3].startsWith("add: error ")) << run.lines[3].toStdString();
    // The error text after the prefix is not fixed; it only has to be non-empty.
    EXPECT_GT(run.lines[3].size(), QStringLiteral("add: error ").size());
    EXPECT_EQ(run.lines[4], "delivered: 0 []");
    // The timed-out post is not sent again.
    EXPECT_EQ(silent.calls("Notify").size(), 1);
}

}  // namespace
}  // namespace tolvane
