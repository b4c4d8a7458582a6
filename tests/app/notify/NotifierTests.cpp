/*
 * Tests Notifier against fake services on a private session bus, and without a bus by giving it an
 * address that cannot exist. Fixture tests build a Notifier with a settable clock, installed
 * forced true and logind off. They post alerts and decode the Notify calls the fake server
 * recorded. A call is recorded only after it is answered, and posts go out one at a time, so
 * seeing a later call means the earlier reply was handled. The captured Qt log shows what Notifier
 * reported.
 */
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QElapsedTimer>

#include <atomic>
#include <memory>
#include <vector>

#include "FakeNotificationServer.hpp"
#include "FakeService.hpp"
#include "LogCapture.hpp"
#include "tests/app/RecordingNotifier.hpp"
#include "TolvaneApp/notify/Notifier.hpp"

namespace tolvane {
namespace {

using testing_dbus::FakeNotificationServer;
using testing_dbus::FakeService;
using testing_dbus::waitUntil;

// A socket path that does not exist, so the connection fails and Notifier acts as if there were no
// bus.
const QString badBus = QStringLiteral("unix:path=/nonexistent/tolvane-test-bus");

/// The arguments of one Notify call.
struct Notification {
    QString appName;
    uint replacesId = 0;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int timeout = 0;

    // Missing arguments come out empty or zero, because QVariantList::value returns a default
    // QVariant past the end.
    explicit Notification(const QDBusMessage& call) {
        const QVariantList a = call.arguments();
        appName = a.value(0).toString();
        replacesId = a.value(1).toUInt();
        icon = a.value(2).toString();
        summary = a.value(3).toString();
        body = a.value(4).toString();
        // Actions and hints arrive as D-Bus arguments and need qdbus_cast to become a list and a
        // map.
        actions = qdbus_cast<QStringList>(a.value(5));
        hints = qdbus_cast<QVariantMap>(a.value(6));
        timeout = a.value(7).toInt();
    }
};

// Every alert gets the same title, whose "&" shows whether titles are escaped.
UsageAlert alert(std::string id, AlertKind kind, std::string message) {
    UsageAlert a;
    a.id = std::move(id);
    a.kind = kind;
    a.title = "今日用量 & 花费";
    a.message = std::move(message);
    return a;
}

class NotifierOnBus : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing_dbus::privateSessionBus())
            GTEST_SKIP() << "needs a session bus of its own (scripts/with-session-bus.sh)";
        testing_dbus::clearLog();
    }

    Notifier::Options options() {
        Notifier::Options o;
        // logind is left out so these runs do not depend on the bus's own session state. A short
        // lock time-out keeps a hanging screen saver from stalling a request.
        o.askLogind = false;
        o.lockTimeoutMs = 300;
        // Reads the fixture's atomic time, so a test moves to the next second by changing now.
        o.clock = [this] { return now.load(); };
        // Forced true so the program from the build folder passes the installation check.
        o.installed = [] { return true; };
        return o;
    }

    /// Waits for `count` Notify calls and returns them.
    static std::vector<Notification> notifications(const FakeNotificationServer& server, int count) {
        // A late arrival fails the test without ending it; the returned list is whatever arrived.
        EXPECT_TRUE(waitUntil([&] { return server.calls("Notify").size() >= count; }));
        std::vector<Notification> out;
        for (const QDBusMessage& call : server.calls("Notify")) out.emplace_back(call);
        return out;
    }

    // A fractional time; adding 1 moves the whole second on, which is what replacement depends on.
    std::atomic<double> now{1764723900.25};
};

TEST(NotifierWithoutBus, everythingIsUnavailableAndNothingIsLogged) {
    testing_dbus::clearLog();
    Notifier::Options options;
    options.busAddress = badBus;
    options.askLogind = false;
    Notifier notifier(options);
    EXPECT_FALSE(notifier.available());
    EXPECT_EQ(notifier.status().result(), Notifier::Status::unavailable);
    EXPECT_FALSE(notifier.requestPermission().result());
    notifier.installDelegate();
    notifier.postTest();
    EXPECT_FALSE(notifier.delegateSet());
    EXPECT_EQ(notifier.lastError(), std::nullopt);
    EXPECT_TRUE(notifier.isListedInSettings());
    EXPECT_FALSE(notifier.screenLocked());
    // A missing bus is not logged as an error.
    EXPECT_TRUE(testing_dbus::loggedLines().isEmpty());
}

// Only programs found on PATH are started, by their path, the first that starts ending the search;
// with none found there is no settings program and nothing is started.
TEST(NotifierWithoutBus, settingsOpenTheFirstFoundProgramThatStarts) {
    const struct {
        QStringList onPath;
        QStringList startable;
        std::vector<QStringList> tried;
    } cases[] = {
        {{}, {}, {}},
        {{"gnome-control-center", "systemsettings", "xfce4-notifyd-config"},
         {},
         {{"/bin/gnome-control-center", "notifications"}, {"/bin/systemsettings", "kcm_notifications"}, {"/bin/xfce4-notifyd-config"}}},
        {{"gnome-control-center", "systemsettings"}, {"/bin/gnome-control-center"}, {{"/bin/gnome-control-center", "notifications"}}},
        {{"systemsettings", "xfce4-notifyd-config"},
         {"/bin/xfce4-notifyd-config"},
         {{"/bin/systemsettings", "kcm_notifications"}, {"/bin/xfce4-notifyd-config"}}},
        {{"xfce4-notifyd-config"}, {"/bin/xfce4-notifyd-config"}, {{"/bin/xfce4-notifyd-config"}}},
    };
    for (const auto& c : cases) {
        for (const bool focus : {false, true}) {
            std::vector<QStringList> started;
            Notifier::Options options;
            options.busAddress = badBus;
            // Fakes the PATH lookup: a listed name is found at /bin/<name>, any other not at all.
            options.findProgram = [&](const QString& name) {
                return c.onPath.contains(name) ? QStringLiteral("/bin/") + name : QString();
            };
            // Records each attempt with its arguments and succeeds only for startable paths. So
            // started holds every program tried, up to and including the first that starts.
            options.startProgram = [&](const QString& program, const QStringList& arguments) {
                started.push_back(QStringList{program} + arguments);
                return c.startable.contains(program);
            };
            Notifier notifier(options);
            EXPECT_EQ(notifier.hasSettingsProgram(), !c.onPath.isEmpty()) << c.onPath.join(",").toStdString();
            focus ? notifier.openFocusSettings() : notifier.openSettings();
            // Both entry points try the same programs with the same arguments. For example, with
            // systemsettings and xfce4-notifyd-config found but only the latter startable,
            // systemsettings is tried and fails, then xfce4-notifyd-config starts and the search
            // ends.
            EXPECT_EQ(started, c.tried) << c.onPath.join(",").toStdString();
        }
    }
}

TEST_F(NotifierOnBus, postSendsOneNotifyWithTheKindAsAHint) {
    FakeNotificationServer server;
    ASSERT_TRUE(server.registered());
    Notifier notifier(options());
    // Markup characters in the body pass through unchanged, because this server lacks body-markup.
    notifier.post(alert("daily-1", AlertKind::longRun, "项目 <a> & b"));
    const auto sent = notifications(server, 1);
    ASSERT_EQ(sent.size(), 1u);
    const Notification& n = sent[0];
    EXPECT_EQ(n.appName, "Tolvane");
    EXPECT_EQ(n.replacesId, 0u);
    EXPECT_EQ(n.icon, "com.mevra.tolvane");  // the installed icon's name
    EXPECT_EQ(n.summary, "今日用量 & 花费");
    EXPECT_EQ(n.body, "项目 <a> & b");
    EXPECT_EQ(n.actions, QStringList({"default", "打开主窗口"}));  // a click on it opens the main window
    // -1 leaves the display time to the server.
    EXPECT_EQ(n.timeout, -1);
    EXPECT_EQ(n.hints.value("sound-name").toString(), "message-new-instant");
    EXPECT_EQ(n.hints.value("desktop-entry").toString(), "com.mevra.tolvane");
    // The alert's kind travels as its case name in a private hint.
    EXPECT_EQ(n.hints.value("x-tolvane-thread").toString(), "longRun");
}

TEST_F(NotifierOnBus, bodiesAreEscapedOnlyForServersThatReadMarkup) {
    const struct {
        QStringList capabilities;
        const char* body;
    } cases[] = {
        {{"body", "actions"}, "a<b> & <img src=x>"},
        {{"body", "body-markup"}, "a&lt;b&gt; &amp; &lt;img src=x&gt;"},
    };
    // A fresh server for each case, since capabilities are fixed when it is built.
    for (const auto& c : cases) {
        FakeNotificationServer server(c.capabilities);
        ASSERT_TRUE(server.registered());
        Notifier notifier(options());
        notifier.post(alert("spike-1", AlertKind::spike, "a<b> & <img src=x>"));
        const auto sent = notifications(server, 1);
        ASSERT_EQ(sent.size(), 1u);
        // Only with body-markup are <, > and & turned into entities.
        EXPECT_EQ(sent[0].body, c.body);
        EXPECT_EQ(sent[0].summary, "今日用量 & 花费");  // titles are plain text for every server
    }
}

TEST_F(NotifierOnBus, theSameAlertInTheSameSecondReplacesTheEarlierOne) {
    FakeNotificationServer server;
    ASSERT_TRUE(server.registered());
    Notifier notifier(options());
    const UsageAlert a = alert("spike-claude", AlertKind::spike, "x");
    notifier.post(a);
    notifier.post(a);                                               // same second: replaces id 41
    notifier.post(alert("daily", AlertKind::daily, "y"));           // another alert: new
    // All three reach the server before the clock moves a second.
    notifications(server, 3);
    now = now + 1;
    notifier.post(a);                                               // the next second: new
    const auto sent = notifications(server, 4);
    ASSERT_EQ(sent.size(), 4u);
    // Only the second post replaces: it has the first's id and whole second, and the first got 41.
    EXPECT_EQ(sent[0].replacesId, 0u);
    EXPECT_EQ(sent[1].replacesId, 41u);
    EXPECT_EQ(sent[2].replacesId, 0u);
    EXPECT_EQ(sent[3].replacesId, 0u);
}

TEST_F(NotifierOnBus, aClosedNotificationIsNotReplacedAndTheDelegateIsSetOnce) {
    FakeNotificationServer server;
    ASSERT_TRUE(server.registered());
    Notifier notifier(options());
    // Repeated installs leave the delegate set.
    for (int i = 0; i < 3; ++i) notifier.installDelegate();
    EXPECT_TRUE(notifier.delegateSet());
    notifier.postTest();
    // Posts go out one at a time: once the next one has reached the server, the answer to the test
    // post (its id 41) has been noted, and the server may close it.
    notifier.post(alert("other", AlertKind::daily, "x"));
    notifications(server, 2);
    // Reason 2 closes id 41, the first test post. Waiting for the signals makes sure Notifier has
    // seen the close before the next post.
    server.emitSignal("NotificationClosed", {41u, 2u});
    ASSERT_TRUE(server.waitForSignalsHandled(QDBusConnection::sessionBus()));
    notifier.postTest();
    const auto sent = notifications(server, 3);
    ASSERT_EQ(sent.size(), 3u);
    // Same summary and same second as the first test post, yet nothing is replaced, because the
    // closed id is not reused.
    EXPECT_EQ(sent[2].summary, sent[0].summary);
    EXPECT_EQ(sent[2].replacesId, 0u);
}

TEST_F(NotifierOnBus, aClickOnOneOfItsNotificationsCallsTheActivationHandlerWithItsToken) {
    FakeNotificationServer server;
    ASSERT_TRUE(server.registered());
    Notifier notifier(options());
    QStringList tokens;
    notifier.setActivationHandler([&tokens](const QString& token) { tokens << token; });
    notifier.postTest();
    notifications(server, 1);  // id 41
    // Clicks that are not ours, or not on the notification itself, come first: once the last click has
    // arrived, they have too (one connection delivers signals in order).
    server.emitSignal("ActionInvoked", {7u, QStringLiteral("default")});
    server.emitSignal("ActionInvoked", {41u, QStringLiteral("snooze")});
    // ActivationToken comes ahead of the ActionInvoked it belongs to.
    server.emitSignal("ActivationToken", {41u, QStringLiteral("token-41")});
    server.emitSignal("ActionInvoked", {41u, QStringLiteral("default")});
    ASSERT_TRUE(waitUntil([&] { return !tokens.isEmpty(); }));
    // Only the default action on id 41 reaches the handler: id 7 is not ours and snooze is not the
    // default action.
    EXPECT_EQ(tokens, QStringList{"token-41"});
    // Without a token from the server the handler gets none.
    server.emitSignal("ActionInvoked", {41u, QStringLiteral("default")});
    ASSERT_TRUE(waitUntil([&] { return tokens.size() == 2; }));
    // The token serves one click only; the next click on 41 gets an empty one.
    EXPECT_EQ(tokens, QStringList({"token-41", ""}));
}

TEST_F(NotifierOnBus, theTestNotification) {
    FakeNotificationServer server;
    ASSERT_TRUE(server.registered());
    Notifier notifier(options());
    notifier.postTest();
    notifier.postTest();
    const auto sent = notifications(server, 2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].summary, "Tolvane 通知测试");
    EXPECT_EQ(sent[0].body,
              "系统通知是通的，预警触发时会这样提醒你。如果这条没弹出来、只能在通知列表里找到，说明勿扰模式开着："
              "把勿扰模式关掉，或在桌面的通知设置里允许 Tolvane 在勿扰模式下弹出。");
    // The test notification is posted as a spike.
    EXPECT_EQ(sent[0].hints.value("x-tolvane-thread").toString(), "spike");
    EXPECT_EQ(sent[1].replacesId, 41u);  // "test#<seconds>" twice
}

TEST_F(NotifierOnBus, statusIsAllowedOnlyWhileAServerAnswers) {
    Notifier notifier(options());
    // Status is asked afresh each time: before the server exists, while it lives, and after it is
    // gone.
    EXPECT_EQ(notifier.status().result(), Notifier::Status::unavailable);
    {
        FakeNotificationServer server;
        ASSERT_TRUE(server.registered());
        EXPECT_EQ(notifier.status().result(), Notifier::Status::allowed);
    }
    EXPECT_EQ(notifier.status().result(), Notifier::Status::unavailable);
}

TEST_F(NotifierOnBus, aProgramThatIsNotInstalledIsUnavailableEvenWithAServer) {
    FakeNotificationServer server;
    ASSERT_TRUE(server.registered());
    Notifier::Options o = options();
    o.installed = [] { return false; };
    Notifier notifier(o);
    EXPECT_FALSE(notifier.available());
    EXPECT_EQ(notifier.status().result(), Notifier::Status::unavailable);
    EXPECT_FALSE(notifier.requestPermission().result());
    EXPECT_EQ(notifier.lastError(), std::nullopt);
    notifier.postTest();
    // Expected to time out, because nothing reaches the server within 300 ms.
    EXPECT_FALSE(waitUntil([&] { return !server.calls("Notify").isEmpty(); }, 300));
    EXPECT_TRUE(testing_dbus::loggedLines().isEmpty());
}

TEST_F(NotifierOnBus, aPostWithoutAServerIsDroppedSilently) {
    {
        Notifier notifier(options());
        notifier.post(alert("a", AlertKind::daily, "dropped"));
        EXPECT_TRUE(notifier.available());
    }  // waits for the post
    // A post dropped for lack of a server leaves no log line.
    EXPECT_TRUE(testing_dbus::loggedLines().isEmpty());
}

TEST_F(NotifierOnBus, aFailedPostKeepsItsTextUntilARequestIsGranted) {
    FakeNotificationServer server;
    ASSERT_TRUE(server.registered());
    server.failNotify = true;
    Notifier notifier(options());
    notifier.post(alert("a", AlertKind::daily, "x"));
    // The failure is logged after its text is kept: waiting for the line waits for both.
    EXPECT_TRUE(waitUntil([&] {
        return testing_dbus::loggedLines().contains(
            "Tolvane notifications: add error org.freedesktop.DBus.Error.Failed: 通知服务出错");
    }));
    // lastError keeps only the server's text, not the error name.
    EXPECT_EQ(notifier.lastError(), "通知服务出错");

    server.failNotify = false;
    notifier.post(alert("b", AlertKind::daily, "y"));
    // Posts go out one at a time: once the next one has reached the server, the answer to this one
    // has been handled.
    notifier.post(alert("c", AlertKind::daily, "z"));
    notifications(server, 3);
    // Successful posts leave the earlier error in place.
    EXPECT_EQ(notifier.lastError(), "通知服务出错");

    // Only a granted request clears lastError and sets the delegate.
    EXPECT_TRUE(notifier.requestPermission().result());
    EXPECT_EQ(notifier.lastError(), std::nullopt);
    EXPECT_TRUE(notifier.delegateSet());
    EXPECT_TRUE(testing_dbus::loggedLines().contains("Tolvane notifications: requestAuthorization granted=1"));
}

TEST_F(NotifierOnBus, aRequestWithoutAServerFailsWithTheErrorLogged) {
    Notifier notifier(options());
    // The error name varies with how the bus refuses, so only its prefix is checked, on the one
    // line logged.
    EXPECT_FALSE(notifier.requestPermission().result());
    ASSERT_TRUE(notifier.lastError().has_value());
    const QStringList lines = testing_dbus::loggedLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("Tolvane notifications: requestAuthorization error org.freedesktop.DBus.Error."))
        << lines[0].toStdString();
}

TEST_F(NotifierOnBus, noRequestWhileTheScreenIsLocked) {
    FakeNotificationServer server;
    // Replies true to every call, so the screen counts as locked.
    FakeService saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", testing_dbus::replyWith({true}));
    ASSERT_TRUE(server.registered() && saver.registered());
    Notifier notifier(options());
    EXPECT_FALSE(notifier.requestPermission().result());
    EXPECT_EQ(notifier.lastError(), "屏幕锁定时不申请通知权限");
    // Refused before any call reaches the notification server.
    EXPECT_TRUE(server.calls().isEmpty());
    EXPECT_FALSE(notifier.delegateSet());
    EXPECT_TRUE(testing_dbus::loggedLines().isEmpty());
}

TEST_F(NotifierOnBus, aHangingScreenSaverCountsAsUnlockedWithinTheTimeOut) {
    FakeNotificationServer server;
    FakeService saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", testing_dbus::hang());
    ASSERT_TRUE(server.registered() && saver.registered());
    Notifier notifier(options());
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(notifier.requestPermission().result());
    EXPECT_LT(clock.elapsed(), 10'000);  // far below the bus's own 25 s time-out of a call
    // The request still reached the notification server once, after the screen-saver query gave
    // up.
    EXPECT_EQ(server.calls("GetServerInformation").size(), 1);
}

TEST(RecordingNotifier, postTestHandsTheFixedAlertToPost) {
    testing_app::RecordingNotifier notifier;
    notifier.postTest();
    ASSERT_EQ(notifier.posted().size(), 1u);
    // postTest goes through post with Notifying::testAlert, whose id is "test"; the recorder
    // reports allowed.
    EXPECT_EQ(notifier.posted()[0], Notifying::testAlert());
    EXPECT_EQ(notifier.posted()[0].id, "test");
    EXPECT_EQ(caseName(notifier.status().result()), "allowed");
}

}  // namespace
}  // namespace tolvane
