#pragma once
#include <cstdint>
#include <string>

namespace tolvane {

/// The ICU name of the user's locale for numbers and dates; the C/POSIX locale counts as en_US
/// (ICU's en_US_POSIX writes numbers without grouping).
std::string userLocaleName();

/// The whole number with the grouping separators of the user's locale (`userLocaleName`), so the C
/// and POSIX locales group like en_US; plain decimal digits when the formatter gives nothing.
std::string groupedInteger(int64_t value);

}  // namespace tolvane
