#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

namespace tolvane {

/// Counter arithmetic on numbers read from log files: results that would leave the signed 64-bit
/// range stop at its ends instead of overflowing.
inline int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r))
        return a < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return r;
}

inline int64_t saturatingSub(int64_t a, int64_t b) {
    int64_t r = 0;
    if (__builtin_sub_overflow(a, b, &r))
        return a < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return r;
}

/// The integer part of `d`; NaN gives 0 and values beyond the int64 range stop at its ends.
inline int64_t saturatingTruncate(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (d < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

}  // namespace tolvane
