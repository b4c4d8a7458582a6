#pragma once
// Pure rules of the alerts page's notification control: the explanation of the "系统通知" row, its
// button and whether the hint about do-not-disturb shows, from the permission state the model tracks.
#include <QString>

#include <optional>
#include <string>

#include "TolvaneApp/design/ButtonStyle.hpp"
#include "TolvaneApp/model/Notifying.hpp"

namespace tolvane::NotificationRules {

struct Inputs {
    bool sandbox = false;
    Notifying::Status status = Notifying::Status::unavailable;
    bool listed = true;
    std::optional<std::string> lastError;
    bool testSent = false;
    bool switchOn = true;  // systemNotifications of the rules
    bool installed = true;         // the program runs as the installed app (its desktop entry beside it)
    bool settingsProgram = false;  // a program exists that opens the desktop's notification settings
};

/// The explanation: the first case that applies of sandbox mode, unavailable (the program is not the
/// installed one; else no notification server answers), not asked yet, denied (listed, with the
/// system's answer; or not listed), allowed after a test, allowed.
QString detail(const Inputs& in);

enum class Action { requestPermission, openSettings, recheck, postTest };
struct Button {
    QString title;
    DS::ButtonKind kind;
    Action action;
    bool enabled;
    friend bool operator==(const Button&, const Button&) = default;
};
/// The row's button by status; none when notifications are unavailable (always in sandbox mode). It is
/// disabled while the switch is off.
std::optional<Button> control(const Inputs& in);

/// The do-not-disturb hint shows while the switch is on, outside sandbox mode, once notifications are
/// allowed.
bool showsFocusHint(const Inputs& in);
/// The hint's "通知设置" button shows only when a program exists that opens the settings.
bool showsSettingsButton(const Inputs& in);

/// The system's answer as the note of a denied request: "（系统返回：…）", the prefix said once.
QString systemAnswerNote(const std::string& lastError);

}  // namespace tolvane::NotificationRules
