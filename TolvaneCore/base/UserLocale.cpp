/*
 * Names the user's locale from ICU's default, mapping C and POSIX names to en_US. It formats whole
 * numbers with that locale's grouping through ICU's NumberFormatter, falling back to plain
 * to_chars digits.
 */
#include "TolvaneCore/base/UserLocale.hpp"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <charconv>

namespace tolvane {

std::string userLocaleName() {
    const std::string name = icu::Locale::getDefault().getName();
    // rfind with position 0 tests for a prefix, so en_US_POSIX followed by keywords also maps to
    // en_US.
    if (name.empty() || name == "c" || name == "C" || name.rfind("en_US_POSIX", 0) == 0) return "en_US";
    return name;
}

std::string groupedInteger(int64_t value) {
    UErrorCode status = U_ZERO_ERROR;
    const auto text = icu::number::NumberFormatter::withLocale(icu::Locale(userLocaleName().c_str()))
                          .formatInt(value, status)
                          .toString(status);
    std::string out;
    if (U_SUCCESS(status)) text.toUTF8String(out);
    if (!out.empty()) return out;
    char buffer[24];
    // 24 bytes hold any int64_t, which needs at most 20 characters with its sign.
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

}  // namespace tolvane
