/*
 * Replaces Qt's message handler with one that appends every message, of any type, to a list under
 * a mutex. loggedLines copies that list and clearLog empties it.
 */
#include "LogCapture.hpp"

#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

namespace tolvane::testing_dbus {
namespace {

QMutex mutex;
QStringList lines;

void keep(QtMsgType, const QMessageLogContext&, const QString& message) {
    QMutexLocker lock(&mutex);
    lines.append(message);
}

}  // namespace

void captureLog() { qInstallMessageHandler(keep); }

QStringList loggedLines() {
    QMutexLocker lock(&mutex);
    return lines;
}

void clearLog() {
    QMutexLocker lock(&mutex);
    lines.clear();
}

}  // namespace tolvane::testing_dbus
