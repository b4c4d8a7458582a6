#pragma once
#include <optional>
#include <vector>

#include "TolvaneApp/model/LiveCurve.hpp"
#include "TolvaneCore/alerts/AlertCenter.hpp"
#include "TolvaneCore/alerts/AlertRules.hpp"
#include "TolvaneCore/alerts/UsageBaseline.hpp"
#include "TolvaneCore/base/TimeZone.hpp"
#include "TolvaneCore/prices/PriceCatalog.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"

namespace tolvane {

/// What one live refresh copies from the model before it leaves the main thread.
struct LiveInputs {
    AlertRules rules;
    PriceCatalog prices;
    CurveRange range = CurveRange::day;
    bool sandbox = false;   // sandbox mode: nothing is posted
    bool snapshot = false;  // snapshot mode: nothing is posted
};

/// Everything one live refresh hands back, assigned to the model in this order.
struct LiveResult {
    CurveData curve;
    std::vector<UsageAlert> due;  // to post now
    UsageBaseline baseline;
    std::vector<AlertRecord> active;
    std::vector<AlertRecord> history;
    std::optional<double> mutedUntil;
};

/// One live refresh at `now`, from any thread: the curve over the window that ends with the current
/// bucket, then one alert cycle (load the inputs, evaluate the rules when any is on, merge into the
/// centre) with the alerts the centre reports due, or none when nothing may be posted.
LiveResult computeLive(UsageStore& store, AlertCenter& center, const LiveInputs& inputs, double now,
                       const TimeZone& zone);

}  // namespace tolvane
