#pragma once
// The unattended screenshot run (`tolvane --snapshot DIR`): it waits for the model to settle after its
// start, writes the panel, the alerts page and the overview in light and dark, six share cards and the
// share dialog as PNG files into DIR (each written to a temporary file and renamed over an older one),
// prints "snapshots written to DIR" and ends the application. A folder that cannot be made, or a picture
// that cannot be made or written, is reported on standard error by a line naming it and the reason; the
// run then writes no partial file, prints no such line and ends with exit code 1.
#include <QImage>
#include <QString>

#include <functional>

class QWidget;

namespace tolvane {

class AppModel;
struct LaunchOptions;

namespace SnapshotRunner {

/// How long the run waits at most. Every wait ends early once what it waits for has happened (the model
/// settled, the share dialog's statistics arrived), so a quiet model costs no idle time.
struct Pace {
    int checkMs = 250;      ///< between two checks while the model is busy
    int maxChecks = 80;     ///< waits at most, then the run goes on regardless
    int settleMs = 1200;    ///< after the model settled (or the last wait)
    int roundMs = 450;      ///< each of a capture's three layout rounds
};

/// Whether the model is still busy: indexing, reloading, without a baseline or without any log file.
bool busy(const AppModel& model);

/// Waits for the model to settle: while busy, waits `checkMs` and checks again, at most `maxChecks`
/// times, then waits `settleMs`. `wait` runs the event loop for at most the given milliseconds. Returns
/// the number of busy waits.
int settle(const AppModel& model, const Pace& pace, const std::function<void(int ms)>& wait);

/// Renders a view `width` wide and `height` high (0: as tall as it fits, at least 200) off screen after
/// three layout rounds (each waits until `ready` holds, at most `roundMs`); a null image when it yields
/// none. Takes ownership of `view`.
QImage capture(QWidget* view, int width, int height, const Pace& pace, const std::function<bool()>& ready);

/// The whole run over a started model; ends with the printed line and `quit(0)`, or with the failures on
/// standard error and `quit(1)` (at once when the folder cannot be made).
void run(AppModel& model, const QString& directory, const Pace& pace, const std::function<void(int exitCode)>& quit);

/// The snapshot mode of the program: refuses an empty folder, else builds and starts the model and runs.
/// Returns the process's exit code.
int main(const LaunchOptions& options);

}  // namespace SnapshotRunner
}  // namespace tolvane
