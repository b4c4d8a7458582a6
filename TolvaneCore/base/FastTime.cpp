#include "TolvaneCore/base/FastTime.hpp"

#include <chrono>
#include <climits>
#include <cmath>

namespace tolvane::FastTime {

namespace {

constexpr int64_t secondsPerDay = 86400;

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Days since 1970-01-01 of a proleptic Gregorian date, with January and February counted as the
// last months of the year before. Fields outside their ranges are carried through the same
// arithmetic, so the callers' numbers run on instead of failing.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2 ? 1 : 0;
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;  // [0, 399]
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int64_t keyFromDays(int64_t days) {
    const int64_t z = days + 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;                                       // [0, 146096]
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // [0, 365]
    const int64_t mp = (5 * doy + 2) / 153;                                     // [0, 11]
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return y * 10000 + m * 100 + d;
}

int saturateToInt(int64_t v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
int64_t digit(char c) {
    return c - '0';
}

}  // namespace

int64_t wholeSeconds(double timestamp) {
    if (!std::isfinite(timestamp)) return 0;
    constexpr double limit = 1e15;
    if (timestamp > limit) return static_cast<int64_t>(limit);
    if (timestamp < -limit) return -static_cast<int64_t>(limit);
    return static_cast<int64_t>(std::floor(timestamp));
}

int dayKey(double timestamp, const TimeZone& tz) {
    const int64_t seconds = wholeSeconds(timestamp);
    const int64_t local = seconds + tz.offsetAt(static_cast<double>(seconds));
    return saturateToInt(keyFromDays(floorDiv(local, secondsPerDay)));
}

double date(int key, const TimeZone& tz) {
    // A lenient calendar: months outside 1...12 move the year, days run on from the month's start.
    int64_t year = key / 10000;
    int64_t month = (key / 100) % 100;
    const int64_t day = key % 100;
    year += floorDiv(month - 1, 12);
    month = month - 1 - floorDiv(month - 1, 12) * 12 + 1;
    const int64_t wall = daysFromCivil(year, month, day) * secondsPerDay;  // local midnight as if UTC

    // The offsets in force before and after that day; at most one change falls in between.
    const int64_t before = tz.offsetAt(static_cast<double>(wall - 2 * secondsPerDay));
    const int64_t after = tz.offsetAt(static_cast<double>(wall + 2 * secondsPerDay));
    const int64_t first = wall - before;  // the earlier reading when midnight occurs twice
    const int64_t second = wall - after;
    const bool firstHolds = first + tz.offsetAt(static_cast<double>(first)) == wall;
    const bool secondHolds = second + tz.offsetAt(static_cast<double>(second)) == wall;
    if (firstHolds && secondHolds) return static_cast<double>(std::min(first, second));
    if (firstHolds) return static_cast<double>(first);
    if (secondHolds) return static_cast<double>(second);
    // Midnight was skipped by a forward change: read it with the offset before the change, which
    // gives the first instant of the day.
    return static_cast<double>(first);
}

int shift(int key, int64_t days) {
    const int64_t start = daysFromCivil(key / 10000, (key / 100) % 100, key % 100);
    constexpr int64_t limit = int64_t{1} << 40;  // far beyond any key that fits an int
    if (days > limit) days = limit;
    if (days < -limit) days = -limit;
    return saturateToInt(keyFromDays(start + days));
}

std::optional<double> parseISO(std::string_view text) {
    const size_t n = text.size();
    if (n < 19) return std::nullopt;
    const char* s = text.data();
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) {
        if (!isDigit(s[i])) return std::nullopt;
    }
    const int64_t year = digit(s[0]) * 1000 + digit(s[1]) * 100 + digit(s[2]) * 10 + digit(s[3]);
    const int64_t month = digit(s[5]) * 10 + digit(s[6]);
    const int64_t day = digit(s[8]) * 10 + digit(s[9]);
    const int64_t hour = digit(s[11]) * 10 + digit(s[12]);
    const int64_t minute = digit(s[14]) * 10 + digit(s[15]);
    const int64_t second = digit(s[17]) * 10 + digit(s[18]);
    double value = static_cast<double>(daysFromCivil(year, month, day) * secondsPerDay + hour * 3600 +
                                       minute * 60 + second);
    size_t i = 19;
    if (i < n && s[i] == '.') {
        ++i;
        double fraction = 0, scale = 1;
        while (i < n && isDigit(s[i])) {
            scale /= 10;
            fraction += static_cast<double>(digit(s[i])) * scale;
            ++i;
        }
        value += fraction;
    }
    if (i < n && (s[i] == '+' || s[i] == '-') && n >= i + 6 && isDigit(s[i + 1]) && isDigit(s[i + 2]) &&
        isDigit(s[i + 4]) && isDigit(s[i + 5])) {
        const int64_t offset =
            (digit(s[i + 1]) * 10 + digit(s[i + 2])) * 3600 + (digit(s[i + 4]) * 10 + digit(s[i + 5])) * 60;
        value += static_cast<double>(s[i] == '+' ? -offset : offset);
    }
    return value;
}

double now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace tolvane::FastTime
