// The launch switches: the forced appearance, the clean-up of panel preview windows, and the
// notification diagnostics of the built program (from the build folder, so not an installed app).
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QWidget>

#include <filesystem>
#include <memory>

#include "TolvaneApp/model/LaunchOptions.hpp"
#include "TolvaneApp/shell/AppInstance.hpp"
#include "TolvaneApp/shell/LaunchSwitches.hpp"
#include "TolvaneApp/shell/NotificationDiagnostics.hpp"
#include "tests/app/AppProcess.hpp"
#include "tests/app/RecordingNotifier.hpp"
#include "tests/app/model/ModelSandbox.hpp"

namespace tolvane {
namespace {

// Puts the program name in front as argument zero, so the case lists below hold only the switches.
LaunchOptions withArguments(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "tolvane");
    return LaunchOptions::parse(arguments, {});
}

TEST(LaunchSwitches, theAppearanceAndTheCleanUpFollowTheSwitches) {
    using DS::Scheme;
    // Each case gives the expected forced scheme and whether preview windows are cleaned up. A
    // capitalised value or a switch with no value forces nothing. With the switch repeated, the
    // first value wins. --preview-panel stops the clean-up, and the bare --diagnose-notifications
    // stops both. Written with =1 it is not that switch, so neither is stopped.
    const struct {
        std::vector<std::string> arguments;
        std::optional<Scheme> scheme;
        bool cleansUp;
    } cases[] = {
        {{"--appearance", "dark"}, Scheme::dark, true},
        {{"--appearance", "light"}, Scheme::light, true},
        {{"--appearance", "Dark"}, std::nullopt, true},
        {{}, std::nullopt, true},
        {{"--section", "alerts", "--appearance"}, std::nullopt, true},  // the switch is last
        {{"--appearance", "light", "--appearance", "dark"}, Scheme::light, true},
        {{"--appearance", "dark", "--preview-panel"}, Scheme::dark, false},
        {{"--appearance", "dark", "--diagnose-notifications"}, std::nullopt, false},
        {{"--diagnose-notifications=1", "--appearance", "dark"}, Scheme::dark, true},
    };
    for (const auto& c : cases) {
        const LaunchOptions options = withArguments(c.arguments);
        // The argument list is printed with each failure to name the case.
        EXPECT_EQ(LaunchSwitches::forcedScheme(options), c.scheme) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(LaunchSwitches::cleansUpPreviews(options), c.cleansUp) << ::testing::PrintToString(c.arguments);
    }
}

TEST(LaunchSwitches, previewWindowsAreClosedByIdentifierOrElseTitle) {
    // An identifier containing panel-preview, in that case, closes the window whatever its title.
    // Without it, only the preview title closes it; a shorter title or another case of the
    // identifier does not.
    const struct {
        QString identifier;
        QString title;
        bool closed;
    } cases[] = {
        {"x-panel-preview-2", "别的窗口", true},
        {"", "面板预览", true},
        {"panel-preview", "面板预览", true},
        {"main", "Tolvane", false},
        {"panel-popup", "Tolvane · $1.00", false},
        {"Panel-Preview", "面板", false},
    };
    // The unique_ptrs own the windows and delete them at the end. The list passes raw pointers in
    // the same order as the cases.
    std::vector<std::unique_ptr<QWidget>> windows;
    QList<QWidget*> list;
    for (const auto& c : cases) {
        auto w = std::make_unique<QWidget>();
        w->setObjectName(c.identifier);
        w->setWindowTitle(c.title);
        w->show();
        list << w.get();
        windows.push_back(std::move(w));
    }
    // The result is the number of windows closed: three of the six cases.
    EXPECT_EQ(LaunchSwitches::closePreviewWindows(list), 3);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(windows[i]->isVisible(), !cases[i].closed) << cases[i].identifier.toStdString();
    // An empty list closes nothing and returns zero.
    EXPECT_EQ(LaunchSwitches::closePreviewWindows({}), 0);

    // The scheduled runs find a preview window that appears after the first of them.
    LaunchSwitches::scheduleCleanUp();
    QWidget late;
    late.setWindowTitle("面板预览");
    bool shown = false;  // the runs may close it before a look at it finds it visible
    QTimer::singleShot(300, &late, [&] {
        late.show();
        shown = true;
    });
    // The test first waits until the timer has shown the window, then until a clean-up run has
    // hidden it.
    EXPECT_TRUE(model_testing::waitUntil([&] { return shown; }));
    EXPECT_TRUE(model_testing::waitUntil([&] { return !late.isVisible(); }));
}

TEST(NotificationDiagnostics, linesAsPrinted) {
    using namespace DiagnosticsLines;
    // A missing bundle identifier prints as -, followed by the program's folder.
    EXPECT_EQ(bundle(std::nullopt, "/work/build/TolvaneApp/shell"), "bundle: - at /work/build/TolvaneApp/shell");
    EXPECT_EQ(bundle("com.mevra.tolvane", "/usr/bin"), "bundle: com.mevra.tolvane at /usr/bin");
    EXPECT_EQ(status("before", Notifying::Status::notDetermined), "before: notDetermined");
    // A missing error prints as -.
    EXPECT_EQ(request(false, std::nullopt), "request: granted=false error=-");
    EXPECT_EQ(request(true, "系统返回：未授权"), "request: granted=true error=系统返回：未授权");
    // How the settings values follow the cases: alert and style are 2 and 1 only when answered,
    // otherwise 0. sound is 2 only with the sound capability. nc is 2 with persistence, otherwise
    // 1. lock is 0 in every case.
    const struct {
        bool answered;
        QStringList capabilities;
        QString line;
    } settingsCases[] = {
        {true, {"body", "persistence", "sound"}, "settings: alert=2 style=1 sound=2 nc=2 lock=0"},
        {true, {"body"}, "settings: alert=2 style=1 sound=0 nc=1 lock=0"},
        {false, {}, "settings: alert=0 style=0 sound=0 nc=1 lock=0"},
    };
    for (const auto& c : settingsCases) EXPECT_EQ(settings(c.answered, c.capabilities), c.line);
    // The delivered line gives the count, then the titles quoted in brackets.
    EXPECT_EQ(delivered({}), "delivered: 0 []");
    EXPECT_EQ(delivered({"Tolvane 诊断通知", "b"}), "delivered: 2 [\"Tolvane 诊断通知\", \"b\"]");
}

// A notifier without a session bus answers at once, before the app's event loop runs: the lines and
// the quit after them still come from the loop, so the quit ends it.
TEST(NotificationDiagnostics, answersThereBeforeTheEventLoopRunsStillEndIt) {
    // With --status-only the run stops after the first status. Without it, a request and a second
    // status follow.
    const struct {
        std::set<std::string> arguments;
        QStringList lines;
    } cases[] = {
        {{"--diagnose-notifications", "--status-only"}, {"before: allowed"}},
        {{"--diagnose-notifications"}, {"before: allowed", "request: granted=true error=-", "after: allowed"}},
    };
    for (const auto& c : cases) {
        testing_app::RecordingNotifier notifier;  // its futures have finished when they are returned
        QEventLoop loop;
        QStringList lines;
        NotificationDiagnostics diagnostics(notifier, c.arguments,
                                            {.quit = [&loop] { loop.quit(); }, .print = [&lines](const QString& line) { lines << line; }});
        diagnostics.start();  // as the app does, before its event loop runs
        bool quitLost = false;
        // A ten-second guard. If it fires, the quit was lost before the loop started, and the test
        // fails instead of hanging.
        QTimer::singleShot(10000, &loop, [&] {
            quitLost = true;
            loop.quit();
        });
        loop.exec();
        EXPECT_FALSE(quitLost) << ::testing::PrintToString(c.arguments);
        ASSERT_FALSE(lines.isEmpty());
        // The bundle line depends on where the test runs, so only its prefix is checked before it
        // is removed.
        EXPECT_TRUE(lines.takeFirst().startsWith("bundle: "));
        EXPECT_EQ(lines, c.lines) << ::testing::PrintToString(c.arguments);
    }
}

TEST(NotificationDiagnostics, theProgramInItsBuildFolderIsNoInstalledApp) {
    // TOLVANE_APP_BINARY is a build-time macro naming the program's path.
    const QString program = QStringLiteral(TOLVANE_APP_BINARY);
    // The expected bundle line has no identifier and the program's canonical folder, symlinks
    // resolved.
    const QString bundleLine = QStringLiteral("bundle: - at ") + QFileInfo(program).canonicalPath();
    const struct {
        QStringList arguments;
        QStringList lines;
    } cases[] = {
        {{"--diagnose-notifications", "--status-only"}, {bundleLine, "before: unavailable"}},
        {{"--post-test", "--status-only", "--diagnose-notifications"}, {bundleLine, "before: unavailable"}},
        {{"--appearance", "dark", "--diagnose-notifications", "--status-only"}, {bundleLine, "before: unavailable"}},
        {{"--diagnose-notifications"},
         {bundleLine, "before: unavailable", "request: granted=false error=-", "after: unavailable"}},
    };
    for (const auto& c : cases) {
        // No session bus: whatever the desktop offers, this program is no installed app.
        const auto run = testing_app::runApp(program, c.arguments,
                                             {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tolvane-bus"}});
        // The run must end on its own, with exit code 0 and no errors.
        ASSERT_TRUE(run.finished) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        // Neither --post-test nor --appearance adds lines when --status-only is given, whatever
        // the argument order.
        EXPECT_EQ(run.lines, c.lines) << c.arguments.join(' ').toStdString();
    }
}

TEST(NotificationDiagnostics, withoutASessionBusThePostTestReportsTheFailureAndEnds) {
    const QString program = QStringLiteral(TOLVANE_APP_BINARY);
    const auto run = testing_app::runApp(program, {"--diagnose-notifications", "--post-test"},
                                         {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tolvane-bus"}});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // Five lines: bundle, before, settings, add, delivered. Printing the lines on failure shows
    // which one is missing.
    ASSERT_EQ(run.lines.size(), 5) << run.lines.join('\n').toStdString();
    EXPECT_EQ(run.lines[1], "before: unavailable");
    // The same settings line as the unanswered case of the formatting test.
    EXPECT_EQ(run.lines[2], "settings: alert=0 style=0 sound=0 nc=1 lock=0");
    // The reason is the connection's own ("Failed to connect to socket /nonexistent/tolvane-bus: ...").
    EXPECT_TRUE(run.lines[3].startsWith("add: error ") && run.lines[3].contains("/nonexistent/tolvane-bus"))
        << run.lines[3].toStdString();
    EXPECT_EQ(run.lines[4], "delivered: 0 []");
}

TEST(AppInstance, OneBusNamePerDataFolder) {
    // A new, empty folder, so bus names from earlier runs do not interfere.
    const std::string box = testing_files::freshDir();
    std::filesystem::create_directories(box + "/a");
    // link points at a, so it must give the same name as a.
    std::filesystem::create_directory_symlink(box + "/a", box + "/link");
    const QString plain = AppInstance::busName(std::nullopt);
    const QString a = AppInstance::busName(box + "/a");
    EXPECT_EQ(plain, "com.mevra.tolvane");
    // The object path is a slash followed by the bus name with its dots turned into slashes.
    EXPECT_EQ(AppInstance::objectPath(plain), "/com/mevra/tolvane");
    // Each spelling of one sandbox names one instance; another sandbox, even one not made yet, its own.
    for (const std::string& spelling : {box + "/a/", box + "/./a", box + "/b/../a", box + "/link"})
        EXPECT_EQ(AppInstance::busName(spelling), a) << spelling;
    // c does not exist yet and still gets a name of its own.
    EXPECT_NE(AppInstance::busName(box + "/c"), a);
    // The name is the plain name plus one component: s and eight lowercase hex digits.
    EXPECT_TRUE(QRegularExpression("^com\\.mevra\\.tolvane\\.s[0-9a-f]{8}$").match(a).hasMatch()) << a.toStdString();
    EXPECT_EQ(AppInstance::objectPath(a), "/" + QString(a).replace('.', '/'));
}

}  // namespace
}  // namespace tolvane
