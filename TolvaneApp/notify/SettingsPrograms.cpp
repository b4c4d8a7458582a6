/*
 * Holds a fixed, ordered list of settings commands and filters it through the lookup the caller
 * passes in, so that lookup alone decides which of them exist.
 */
#include "TolvaneApp/notify/SettingsPrograms.hpp"

namespace tolvane::SettingsPrograms {

const std::vector<Command>& known() {
    static const std::vector<Command> programs = {
        {QStringLiteral("gnome-control-center"), {QStringLiteral("notifications")}},
        {QStringLiteral("systemsettings"), {QStringLiteral("kcm_notifications")}},
        {QStringLiteral("xfce4-notifyd-config"), {}},
    };
    return programs;
}

std::vector<Command> found(const std::function<QString(const QString& name)>& findExecutable) {
    std::vector<Command> out;
    for (const Command& command : known()) {
        const QString path = findExecutable(command.program);
        // An empty path means not found. A found path replaces the bare name, and the arguments
        // are kept.
        if (!path.isEmpty()) out.push_back({path, command.arguments});
    }
    return out;
}

}  // namespace tolvane::SettingsPrograms
