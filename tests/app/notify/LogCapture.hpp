#pragma once
#include <QStringList>

namespace tolvane::testing_dbus {

/// Catches the Qt log from the start of the test program; the lines logged since the last `clear`.
void captureLog();
QStringList loggedLines();
void clearLog();

}  // namespace tolvane::testing_dbus
