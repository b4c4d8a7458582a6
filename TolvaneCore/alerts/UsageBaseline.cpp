#include "TolvaneCore/alerts/UsageBaseline.hpp"

#include <algorithm>
#include <climits>

#include "TolvaneCore/alerts/AlertEngine.hpp"
#include "TolvaneCore/base/FastTime.hpp"
#include "TolvaneCore/base/Saturating.hpp"
#include "TolvaneCore/base/TimeZone.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"

namespace tolvane {

namespace {
constexpr double fortnight = 14 * 86'400;
}

AlertInputs AlertInputs::load(UsageStore& store, double now) {
    const TimeZone zone = TimeZone::current();
    const double midnight = FastTime::date(FastTime::dayKey(now, zone), zone);
    const int64_t offset = zone.offsetAt(now);

    AlertInputs in;
    in.now = now;
    in.activity = store.activity(now - 86'400);
    // The fortnight's hours, today (in two-day buckets from midnight: at most two of them, which
    // together hold all of today) and the fortnight's days, in one read of the events they share.
    auto totals = store.bucketTotals({{3'600, midnight - fortnight, now - 3'600},
                                      {172'800, midnight, now + 1},
                                      {86'400, midnight - fortnight, midnight}},
                                     offset);
    in.hourlyHistory = std::move(totals[0]);
    for (int64_t total : totals[1]) in.todayTokens = saturatingAdd(in.todayTokens, total);
    in.dailyHistory = std::move(totals[2]);
    in.quotas = store.quotas();
    return in;
}

UsageBaseline::UsageBaseline(const AlertInputs& inputs) {
    if (inputs.hourlyHistory.size() >= minimumHours)
        peakHour = AlertEngine::percentile(inputs.hourlyHistory, 0.9);
    if (inputs.dailyHistory.size() >= minimumDays)
        typicalDay = AlertEngine::percentile(inputs.dailyHistory, 0.5);
    activeHours = static_cast<int>(std::min<size_t>(inputs.hourlyHistory.size(), INT_MAX));
    activeDays = static_cast<int>(std::min<size_t>(inputs.dailyHistory.size(), INT_MAX));
}

}  // namespace tolvane
