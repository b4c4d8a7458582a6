#include "TolvaneApp/model/LiveRefresh.hpp"

#include "TolvaneCore/alerts/AlertEngine.hpp"

namespace tolvane {

LiveResult computeLive(UsageStore& store, AlertCenter& center, const LiveInputs& inputs, double now,
                       const TimeZone& zone) {
    LiveResult result;
    // The whole window uses the offset of the present moment, also across a daylight-saving change.
    const int64_t offset = zone.offsetAt(now);
    const LiveWindow window = liveWindow(now, offset, inputs.range);
    const auto rows = store.series(bucketSeconds(inputs.range), window.from, window.to, offset, inputs.prices);
    result.curve = buildCurve(inputs.range, window.from, window.to, rows);

    const AlertInputs alertInputs = AlertInputs::load(store, now);
    const std::vector<UsageAlert> alerts =
        inputs.rules.enabledAny() ? AlertEngine::evaluate(inputs.rules, alertInputs) : std::vector<UsageAlert>();
    // Always merged, so that switched-off rules resolve their alerts; the centre keeps what it recorded.
    result.due = center.process(alerts, inputs.rules, now);
    if (inputs.sandbox || inputs.snapshot || !inputs.rules.systemNotifications) result.due.clear();

    result.baseline = UsageBaseline(alertInputs);
    result.active = center.active();
    result.history = center.history();
    result.mutedUntil = center.mutedUntil();
    return result;
}

}  // namespace tolvane
