#pragma once
// The programs that open a desktop's notification settings, where its do-not-disturb switch lives too:
// which of them this machine has, so the app offers a settings button only when one would open.
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace tolvane::SettingsPrograms {

struct Command {
    QString program;
    QStringList arguments;
    friend bool operator==(const Command&, const Command&) = default;
};

/// GNOME's, KDE Plasma's and Xfce's, in the order they are tried; `program` is the bare name.
const std::vector<Command>& known();

/// The known programs that `findExecutable` finds (it gives a program's full path, or an empty text
/// when there is none), in the order of `known`, with `program` the path found.
std::vector<Command> found(const std::function<QString(const QString& name)>& findExecutable);

}  // namespace tolvane::SettingsPrograms
