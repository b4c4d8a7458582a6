#pragma once
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace tolvane::AlertNumbers {

// Number helpers of the alert rules: the inputs may come from hand-edited files and damaged logs,
// so conversions saturate instead of overflowing, and text never depends on the locale.

/// The integer part of d; NaN gives 0 and values beyond the int64 range give its ends.
inline int64_t truncated(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775808.0) return INT64_MAX;
    if (d < -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(d);
}

/// printf's "%.Nf".
inline std::string fixed(double v, int precision) {
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, precision);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

}  // namespace tolvane::AlertNumbers
