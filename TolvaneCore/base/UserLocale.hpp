#pragma once
#include <string>

namespace tolvane {

/// The ICU name of the user's locale for numbers and dates; the C/POSIX locale counts as en_US
/// (ICU's en_US_POSIX writes numbers without grouping).
std::string userLocaleName();

}  // namespace tolvane
