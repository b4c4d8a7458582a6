// The live usage curve, the alert cycle and the alert operations of the app model.
#include <QPointer>

#include <algorithm>

#include "TolvaneApp/model/AppModel.hpp"
#include "TolvaneApp/model/Background.hpp"
#include "TolvaneApp/model/Section.hpp"

namespace tolvane {

void AppModel::refreshLive() {
    if (!store_ || !alertCenter_) return;
    const int64_t generation = ++liveGeneration_;
    auto inputs = std::make_shared<const LiveInputs>(
        LiveInputs{rules_, prices_, curveRange_, sandboxMode(), snapshotMode()});
    QPointer<AppModel> self(this);
    Background::livePool().start([self, store = liveStore_, center = alertCenter_, clock = services_.clock, inputs,
                                  generation] {
        auto result = std::make_shared<LiveResult>(computeLive(*store, *center, *inputs, clock(), TimeZone::current()));
        Background::toMain([self, result, generation] {
            if (!self || self->liveGeneration_ != generation) return;
            self->applyLive(std::move(*result));
        });
    });
}

void AppModel::applyLive(LiveResult result) {
    assign(curve_, std::move(result.curve), &AppModel::curveChanged);
    setIfChanged(baseline_, std::optional<UsageBaseline>(result.baseline), &AppModel::baselineChanged);
    setIfChanged(activeAlerts_, std::move(result.active), &AppModel::activeAlertsChanged);
    // Alerts count as seen only while the user can see the alerts page in the main window.
    if (section_ == Section::alerts && services_.mainWindowVisible()) markAlertsSeen();
    setIfChanged(alertHistory_, std::move(result.history), &AppModel::alertHistoryChanged);
    setIfChanged(mutedUntil_, result.mutedUntil, &AppModel::mutedUntilChanged);
    if (!snapshotMode() && services_.notifier)
        for (const UsageAlert& alert : result.due) services_.notifier->post(alert);
}

void AppModel::setRules(AlertRules value) {
    if (value == rules_) return;
    rules_ = std::move(value);
    emit rulesChanged();
    // Settings chosen while the database opens replace the saved ones when it is open.
    if (opening_) rulesChosen_ = true;
    if (!started_) return;  // the saved settings being loaded: neither written back nor acted on
    saveRules();
    if (rules_.systemNotifications && !sandboxMode() && services_.notifier) services_.notifier->installDelegate();
    refreshLive();
}

// Failures are silent: the settings stay in effect in memory until the app quits. Once saved, they are
// the saved settings (a file that could not be used was kept aside by the save).
void AppModel::saveRules() {
    if (rules_.save(locations_.appSupport + "/alert-rules.json"))
        setIfChanged(rulesFailure_, std::optional<std::string>(), &AppModel::rulesFailureChanged);
}

void AppModel::setCurveRange(CurveRange value) {
    if (value == curveRange_) return;
    curveRange_ = value;
    emit curveRangeChanged();
    refreshLive();
}

void AppModel::acknowledge(const AlertRecord& record) {
    if (alertCenter_) alertCenter_->acknowledge(record.alert.id);
    setIfChanged(activeAlerts_, alertCenter_ ? alertCenter_->active() : std::vector<AlertRecord>(),
                 &AppModel::activeAlertsChanged);
}

void AppModel::mute(std::optional<double> hours) {
    if (whenOpen([this, hours] { mute(hours); })) return;
    if (alertCenter_)
        alertCenter_->mute(hours ? std::optional<double>(services_.clock() + *hours * 3600) : std::nullopt);
    setIfChanged(mutedUntil_, alertCenter_ ? alertCenter_->mutedUntil() : std::nullopt, &AppModel::mutedUntilChanged);
}

void AppModel::markAlertsSeen() {
    if (!alertCenter_ || unseenAlerts().empty()) return;
    alertCenter_->markSeen(services_.clock());
    setIfChanged(activeAlerts_, alertCenter_->active(), &AppModel::activeAlertsChanged);
}

void AppModel::clearAlertHistory() {
    if (alertCenter_) alertCenter_->clearHistory();
    setIfChanged(alertHistory_, std::vector<AlertRecord>(), &AppModel::alertHistoryChanged);
}

std::optional<AlertSeverity> topSeverity(const std::vector<AlertRecord>& records) {
    std::optional<AlertSeverity> top;
    for (const AlertRecord& record : records)
        if (!top || rawValue(record.alert.severity) > rawValue(*top)) top = record.alert.severity;
    return top;
}

std::vector<AlertRecord> unseenAlerts(const std::vector<AlertRecord>& records) {
    std::vector<AlertRecord> unseen;
    std::copy_if(records.begin(), records.end(), std::back_inserter(unseen),
                 [](const AlertRecord& r) { return r.isUnseen(); });
    return unseen;
}

std::optional<AlertSeverity> AppModel::topSeverity() const { return tolvane::topSeverity(activeAlerts_); }

std::vector<AlertRecord> AppModel::unseenAlerts() const { return tolvane::unseenAlerts(activeAlerts_); }

}  // namespace tolvane
