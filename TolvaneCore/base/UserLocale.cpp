#include "TolvaneCore/base/UserLocale.hpp"

#include <unicode/locid.h>

namespace tolvane {

std::string userLocaleName() {
    const std::string name = icu::Locale::getDefault().getName();
    if (name.empty() || name == "c" || name == "C" || name.rfind("en_US_POSIX", 0) == 0) return "en_US";
    return name;
}

}  // namespace tolvane
