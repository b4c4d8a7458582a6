#pragma once
#include <QDBusConnection>

namespace tolvane::ScreenLock {

/// Whether the login session reports a locked screen. Asks, in turn and each with `timeoutMs`:
/// org.freedesktop.ScreenSaver.GetActive at /org/freedesktop/ScreenSaver, then at /ScreenSaver;
/// org.gnome.ScreenSaver.GetActive; and, when `askLogind`, logind's LockedHint of the caller's session
/// on the system bus. The first answer decides; a service that is missing, fails, hangs or answers
/// something other than a Boolean is skipped, and no answer at all counts as unlocked. Blocks for up
/// to four time-outs: call it off the main thread.
bool locked(const QDBusConnection& sessionBus, int timeoutMs, bool askLogind);

}  // namespace tolvane::ScreenLock
