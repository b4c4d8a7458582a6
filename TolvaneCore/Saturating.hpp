#pragma once
#include <cstdint>
#include <limits>

#include "TolvaneCore/UsageRecords.hpp"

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

/// Whether input + output + cacheRead + cacheWrite is zero, computed without overflow.
inline bool totalIsZero(const Tokens& t) {
    const __int128 sum = static_cast<__int128>(t.input) + t.output + t.cacheRead + t.cacheWrite;
    return sum == 0;
}

}  // namespace tolvane
