/*
 * Builds the alert baseline from history: the 90th percentile of the hourly values and the median
 * of the daily values, each only once there are enough entries, plus both counts capped at
 * INT_MAX.
 */
#include "TolvaneCore/UsageBaseline.hpp"

#include <algorithm>
#include <climits>

#include "TolvaneCore/AlertEngine.hpp"

namespace tolvane {

UsageBaseline::UsageBaseline(const AlertInputs& inputs) {
    if (inputs.hourlyHistory.size() >= minimumHours)
        peakHour = AlertEngine::percentile(inputs.hourlyHistory, 0.9);
    if (inputs.dailyHistory.size() >= minimumDays)
        typicalDay = AlertEngine::percentile(inputs.dailyHistory, 0.5);
    activeHours = static_cast<int>(std::min<size_t>(inputs.hourlyHistory.size(), INT_MAX));
    activeDays = static_cast<int>(std::min<size_t>(inputs.dailyHistory.size(), INT_MAX));
}

}  // namespace tolvane
