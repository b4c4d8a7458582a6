#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "TolvaneCore/base/TimeZone.hpp"

namespace tolvane {

/// Calendar-day keys (yyyymmdd) and a fast ISO-8601 reader. Timestamps are seconds since
/// 1970-01-01 00:00 UTC. Nothing here allocates or keeps state.
namespace FastTime {

/// The whole seconds of an instant, rounded down. A timestamp that is not finite counts as 0; one
/// beyond ±10^15 s (about 31 million years, past any date the C library or ICU takes) stops there,
/// so the day arithmetic cannot overflow.
int64_t wholeSeconds(double timestamp);

/// The key of the calendar day, in `tz`, that holds the instant. A timestamp that is not finite
/// counts as 0; a key beyond the int range saturates.
int dayKey(double timestamp, const TimeZone& tz);

/// The first instant of local 00:00 of that day in `tz`. Out-of-range months and days run on
/// (month 13 is January of the next year, day 0 the last day of the month before).
double date(int dayKey, const TimeZone& tz);

/// The key `days` days later (earlier when negative). No zone is involved; an invalid key runs on
/// through the same arithmetic (30 February 2025 shifted by 0 is 2 March 2025).
int shift(int dayKey, int64_t days);

/// Reads "yyyy-mm-ddThh:mm:ss[.fraction][zone]". Only the digit places are checked; the separators
/// may be any byte and the fields are not range checked. A "+hh:mm" / "-hh:mm" zone (any byte
/// between hours and minutes) is applied; anything else reads as UTC. None only when the text is
/// shorter than 19 bytes or a digit place holds something else.
std::optional<double> parseISO(std::string_view text);

/// The current time.
double now();

}  // namespace FastTime
}  // namespace tolvane
