#pragma once
// Runs a `tolvane` program as a child process, headless, on an empty sandbox of its own, and collects
// the lines it prints on standard output.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace tolvane::testing_app {

struct AppRun {
    bool finished = false;
    int exitCode = -1;
    QStringList lines;
    QString errors;
    qint64 elapsedMs = 0;
};

/// How long a run may take before it counts as hung: only a guard, far above the ten seconds a start
/// of the program has taken on a machine busy with other builds.
inline constexpr int hungAfterMs = 120'000;

/// Starts `program` with `arguments`; `environment` adds to (or, with an empty value, removes from)
/// the test's environment. `whileRunning` is called as the event loop turns until the program ends.
inline AppRun runApp(const QString& program, const QStringList& arguments,
                     const QList<QPair<QString, QString>>& environment = {}, int timeoutMs = hungAfterMs,
                     const std::function<void()>& whileRunning = {}) {
    QTemporaryDir sandbox;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TOLVANE_SANDBOX_ROOT"), sandbox.path());
    for (const auto& [name, value] : environment) {
        if (value.isEmpty())
            env.remove(name);
        else
            env.insert(name, value);
    }
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    AppRun run;
    if (!process.waitForStarted(timeoutMs)) return run;
    while (process.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (whileRunning) whileRunning();
        process.waitForFinished(20);
    }
    run.elapsedMs = clock.elapsed();
    run.finished = process.state() == QProcess::NotRunning;
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    run.lines = out.split(u'\n', Qt::SkipEmptyParts);
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

}  // namespace tolvane::testing_app
