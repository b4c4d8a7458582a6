#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane {

/// Display text for numbers, moments and project keys. Pure functions: dates are written in zh-Hans
/// and the process's local time zone, number grouping follows the user's locale. Each call builds its
/// own formatters, so every function may be called from any thread. None throws.
namespace Fmt {

/// Below 10,000 the plain integer; else a short decimal, a space and 万 or 亿 ("1.00 万", "1,235 亿").
std::string tokens(int64_t value);
/// The whole number with the grouping separators of the user's locale.
std::string full(int64_t value);
/// "$" and the amount: grouped whole dollars from 1000, whole dollars from 100, else two decimals.
std::string cost(double dollars);
/// A whole amount as "$" and grouped dollars, any other as `cost`.
std::string axisCost(double dollars);

/// The moment relative to the current time, in short zh-Hans units ("3分钟前", "2小时后").
std::string relative(double seconds);
/// The same, relative to `now` instead of the clock.
std::string relative(double seconds, double now);
/// "M月d日 HH:mm".
std::string dateTime(double seconds);
/// "M月d日 HH:mm" with the day, else "HH:mm".
std::string clock(double seconds, bool withDay);
/// "M月d日 EEE", as "12月3日 周三".
std::string day(double seconds);
/// The bucket's start ("HH:mm" below an hour, else "M月d日 HH:mm"), " – ", and its end as "HH:mm"
/// in the user's locale. Only the start carries the day.
std::string bucketLabel(double start, int64_t seconds);

/// "（未知项目）" for the empty key, a "gemini:" key unchanged, otherwise the last path component
/// (a trailing slash does not count), or the key itself when that is empty.
std::string project(std::string_view key);

}  // namespace Fmt
}  // namespace tolvane
