// The screenshot run (`tolvane --snapshot DIR`) on a demo sandbox against the app's start-up alone on the
// same sandbox (`tolvane --diagnose-notifications --status-only`: the app and its model start, the
// window is built, two lines are printed and the program quits). Whole processes, wall time, best of
// five each, alternating.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include "TolvaneCLI/demo/DemoSeed.hpp"
#include "TolvaneCore/base/FastTime.hpp"

using namespace tolvane;

namespace {

double runSeconds(const QString& root, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TOLVANE_SANDBOX_ROOT"), root);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/tolvane-bus"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(TOLVANE_APP_BINARY), arguments);
    if (!process.waitForFinished(120'000) || process.exitCode() != 0) {
        std::fprintf(stderr, "tolvane %s failed\n", qPrintable(arguments.join(' ')));
        return 0;
    }
    return static_cast<double>(clock.nsecsElapsed()) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString() + "/sandbox";
    cli::DemoSeed::run(root, FastTime::now(), TimeZone::current());
    const QString sandbox = QString::fromStdString(root);
    double startup = 1e300, snapshot = 1e300;
    for (int i = 0; i < 5; ++i) {
        startup = std::min(startup, runSeconds(sandbox, {"--diagnose-notifications", "--status-only"}));
        snapshot = std::min(snapshot, runSeconds(sandbox, {"--snapshot", dir.path() + "/shots"}));
    }
    std::printf("snapshot run / the app's start-up alone: %.2f (%.0f ms / %.0f ms)\n", snapshot / startup,
                snapshot * 1e3, startup * 1e3);
    return 0;
}
