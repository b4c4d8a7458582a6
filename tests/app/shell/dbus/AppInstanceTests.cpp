// One app per data folder on a session bus of the tests' own: the name and "Activate" between two
// connections of this process, and the built program started twice.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <unistd.h>

#include "TolvaneApp/shell/AppInstance.hpp"
#include "tests/app/AppProcess.hpp"
#include "tests/app/model/ModelSandbox.hpp"
#include "tests/app/notify/FakeService.hpp"

namespace tolvane {
namespace {

using testing_dbus::waitUntil;

// The built app's path comes from TOLVANE_APP_BINARY at compile time.
const QString program = QStringLiteral(TOLVANE_APP_BINARY);

// Asks the bus daemon whether any connection owns the name; value() waits for the reply.
bool owned(const QString& name) {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value();
}

/// The built program running on a sandbox until the test ends.
struct RunningProgram {
    QProcess process;
    explicit RunningProgram(const QString& sandbox) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TOLVANE_SANDBOX_ROOT"), sandbox);
        process.setProcessEnvironment(env);
        process.start(program, {});
        process.waitForStarted(30000);
    }
    bool running() const { return process.state() == QProcess::Running; }
    ~RunningProgram() {
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
        }
    }
};

// Tests on this fixture skip unless testing_dbus::privateSessionBus() reports a session bus of the
// tests' own.
class AppInstanceOnBus : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing_dbus::privateSessionBus())
            GTEST_SKIP() << "needs a session bus of its own (scripts/with-session-bus.sh)";
    }
};

TEST_F(AppInstanceOnBus, theSecondClaimActivatesTheFirstWithTheDesktopsTokenAndTheNameFreesWithIt) {
    // The process id in the path keeps this name apart from concurrent test runs.
    const QString name = AppInstance::busName("/tmp/tolvane-instance-test-" + std::to_string(getpid()));
    // Two named connections of one process act as two separate bus clients, so the second can find
    // the name taken.
    const QDBusConnection second = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second"));
    QStringList tokens;
    {
        AppInstance first(name, QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("first")));
        first.setActivationHandler([&tokens](const QString& token) { tokens << token; });
        ASSERT_EQ(first.claim(), AppInstance::Claim::ours);

        AppInstance later(name, second);
        EXPECT_EQ(later.claim(), AppInstance::Claim::theirs);
        // The activation token wins over the startup id, the startup id serves when it is alone,
        // and an empty token is passed when neither is given; the handler sees them in that order.
        EXPECT_EQ(later.activateRunning({{"activation-token", "wayland-token"}, {"desktop-startup-id", "x11-id"}}), std::nullopt);
        EXPECT_EQ(later.activateRunning({{"desktop-startup-id", "x11-id"}}), std::nullopt);
        EXPECT_EQ(later.activateRunning({}), std::nullopt);
        EXPECT_EQ(tokens, QStringList({"wayland-token", "x11-id", ""}));
    }
    // The first is gone: the next start is the app.
    AppInstance next(name, second);
    EXPECT_EQ(next.startOrHandOver(), std::nullopt);
    EXPECT_TRUE(owned(name));
    QDBusConnection::disconnectFromBus(QStringLiteral("first"));
}

TEST(AppInstanceWithoutBus, everyStartRuns) {
    // A bus address that cannot be reached yields noBus, and the start runs on its own.
    AppInstance alone(AppInstance::busName(std::nullopt),
                      QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/tolvane-bus"), QStringLiteral("none")));
    EXPECT_EQ(alone.claim(), AppInstance::Claim::noBus);
    EXPECT_EQ(alone.startOrHandOver(), std::nullopt);
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

TEST_F(AppInstanceOnBus, aSecondStartOnTheSameDataFolderHandsOverAndAnotherFolderRunsItsOwn) {
    const QString root = QString::fromStdString(model_testing::demoSandbox(FastTime::now()));
    const QString name = AppInstance::busName(root.toStdString());
    ASSERT_FALSE(owned(name));
    RunningProgram first(root);
    // Waiting for either the name or the process's exit lets a failed start report its stderr at
    // once.
    ASSERT_TRUE(waitUntil([&] { return owned(name) || !first.running(); }, 30000));
    ASSERT_TRUE(first.running()) << first.process.readAllStandardError().toStdString();

    // Started again on the same folder, under another spelling of it: it hands over and ends.
    for (const QString& spelling : {root, root + "/."}) {
        const auto again = testing_app::runApp(program, {}, {{"TOLVANE_SANDBOX_ROOT", spelling}});
        ASSERT_TRUE(again.finished);
        EXPECT_EQ(again.exitCode, 0) << again.errors.toStdString();
        EXPECT_TRUE(again.lines.isEmpty());
    }
    EXPECT_TRUE(first.running());

    // The diagnostics and the screenshots are no app: they run beside it.
    const auto diagnostics = testing_app::runApp(program, {"--diagnose-notifications", "--status-only"}, {{"TOLVANE_SANDBOX_ROOT", root}});
    ASSERT_TRUE(diagnostics.finished);
    EXPECT_EQ(diagnostics.lines.value(1), "before: unavailable");
    QTemporaryDir shots;
    const auto snapshot = testing_app::runApp(program, {"--snapshot", shots.path()}, {{"TOLVANE_SANDBOX_ROOT", root}}, 60000);
    ASSERT_TRUE(snapshot.finished);
    EXPECT_EQ(snapshot.lines, QStringList{"snapshots written to " + shots.path()});

    // Another sandbox is an app of its own.
    QTemporaryDir other;
    const QString otherName = AppInstance::busName(other.path().toStdString());
    RunningProgram second(other.path());
    EXPECT_TRUE(waitUntil([&] { return owned(otherName) || !second.running(); }, 30000));
    EXPECT_TRUE(second.running());
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(owned(name));
}

}  // namespace
}  // namespace tolvane
