#pragma once
#include <QFuture>

#include <optional>
#include <string>
#include <string_view>

#include "TolvaneCore/alerts/AlertKinds.hpp"
#include "TolvaneCore/base/Brand.hpp"

namespace tolvane {

/// The app's connection to the desktop's notification service, as the app model and the alerts page
/// use it. QtCore only, so the app state can hold one without linking QtDBus. Every operation may be
/// called from any thread; `status()` and `requestPermission()` do their work in the background and
/// their futures finish there, possibly before they are returned (continue on the main thread with
/// `deliverResult`, QueuedResult.hpp).
class Notifying {
  public:
    /// The permission state, in this order; diagnostics print the case names (`caseName`).
    enum class Status { unavailable, notDetermined, denied, allowed };

    virtual ~Notifying() = default;

    /// Whether notifications can be posted at all: gates every operation that talks to the service.
    virtual bool available() const = 0;
    /// Whether the program runs as the installed app (its desktop entry beside it): when it does and
    /// notifications are unavailable, no notification server answers.
    virtual bool installed() const = 0;
    /// Whether a program exists that `openSettings()` and `openFocusSettings()` would start.
    virtual bool hasSettingsProgram() const = 0;
    /// Whether the app is listed in the desktop's notification settings.
    virtual bool isListedInSettings() const = 0;
    /// Set once by `installDelegate()` or `requestPermission()`, never cleared.
    virtual bool delegateSet() const = 0;
    /// The last permission or posting problem, as a user-facing text.
    virtual std::optional<std::string> lastError() const = 0;

    virtual QFuture<Status> status() = 0;
    /// True when granted. Never fails: problems end in `lastError()` and the log.
    virtual QFuture<bool> requestPermission() = 0;
    /// Starts listening to the service once; calling it again does nothing.
    virtual void installDelegate() = 0;
    /// Posts the alert in the background and returns at once; an earlier post of the same alert in
    /// the same second is replaced.
    virtual void post(const UsageAlert& alert) = 0;
    /// Posts `testAlert()`, under the same conditions as any alert.
    void postTest() { post(testAlert()); }
    /// Opens the desktop's notification settings; nothing is reported.
    virtual void openSettings() = 0;
    /// Opens the settings where "do not disturb" is switched; nothing is reported.
    virtual void openFocusSettings() = 0;

    /// The fixed test notification of the alerts page.
    static UsageAlert testAlert() {
        UsageAlert alert;
        alert.id = "test";
        alert.kind = AlertKind::spike;
        alert.severity = AlertSeverity::info;
        alert.title = std::string(Brand::name) + " 通知测试";
        alert.message = "系统通知是通的，预警触发时会这样提醒你。如果这条没弹出来、只能在通知列表里找到，"
                        "说明勿扰模式开着：把勿扰模式关掉，或在桌面的通知设置里允许 " +
                        std::string(Brand::name) + " 在勿扰模式下弹出。";
        return alert;
    }
};

/// "unavailable", "notDetermined", "denied" or "allowed".
inline std::string_view caseName(Notifying::Status status) {
    switch (status) {
        case Notifying::Status::unavailable: return "unavailable";
        case Notifying::Status::notDetermined: return "notDetermined";
        case Notifying::Status::denied: return "denied";
        case Notifying::Status::allowed: return "allowed";
    }
    return "unavailable";
}

}  // namespace tolvane
