/*
 * Turns numbers, moments and project keys into display text through ICU. Numbers are grouped in
 * the user's locale. Dates use zh_Hans patterns and a fixed ICU zone built from the process's
 * offset at that moment. Every moment is first clamped by clampedMoment, and each function falls
 * back to plain digits or to dateTime when ICU reports a failure.
 */
#include "TolvaneApp/model/Fmt.hpp"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/reldatefmt.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cmath>
#include <optional>

#include "TolvaneCore/alerts/AlertNumbers.hpp"
#include "TolvaneCore/base/Saturating.hpp"
#include "TolvaneCore/base/Text.hpp"
#include "TolvaneCore/base/TimeZone.hpp"
#include "TolvaneCore/base/UserLocale.hpp"

namespace tolvane::Fmt {
namespace {

using AlertNumbers::fixed;

// Dates far beyond any the app shows stop here, well inside what ICU's calendar takes.
constexpr double momentLimit = 1e13;

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The locale is rebuilt on every call from the user's locale name.
icu::Locale userLocale() { return icu::Locale(userLocaleName().c_str()); }
icu::Locale chinese() { return icu::Locale("zh_Hans"); }

/// The user's grouping, no fraction digits, half to even; none when ICU gives nothing.
std::optional<std::string> grouped(double value) {
    // The status is shared by the format and toString steps, so a failure in either ends in none.
    UErrorCode status = U_ZERO_ERROR;
    const auto text = icu::number::NumberFormatter::withLocale(userLocale())
                          .precision(icu::number::Precision::maxFraction(0))
                          .roundingMode(UNUM_ROUND_HALFEVEN)
                          .formatDouble(value, status)
                          .toString(status);
    if (U_FAILURE(status) || text.isEmpty()) return std::nullopt;
    return utf8(text);
}

// NaN becomes 0 and the infinities become the limit with their sign; for example, -inf gives -1e13
// and 2e13 gives 1e13.
double clampedMoment(double seconds) {
    if (!std::isfinite(seconds)) return std::isnan(seconds) ? 0 : (seconds < 0 ? -momentLimit : momentLimit);
    return std::fmax(-momentLimit, std::fmin(momentLimit, seconds));
}

/// The process's local zone at that moment (as the C library sees it), as a fixed ICU zone.
icu::SimpleTimeZone localZoneAt(double seconds) {
    // The offset is in seconds and ICU zones take milliseconds, so 3600 becomes 3,600,000.
    const auto offsetMs = static_cast<int32_t>(TimeZone::current().offsetAt(seconds) * 1000);
    return icu::SimpleTimeZone(offsetMs, icu::UnicodeString("local"));
}

std::string formatMoment(double seconds, const char* pattern, const icu::Locale& locale) {
    const double at = clampedMoment(seconds);
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8(pattern), locale, status);
    // When the pattern cannot be built, the clamped seconds are shown as an integer instead.
    if (U_FAILURE(status)) return Text::digits(saturatingTruncate(at));
    format.setTimeZone(localZoneAt(at));
    icu::UnicodeString out;
    // ICU dates are milliseconds since 1970, hence the factor 1000.
    format.format(at * 1000.0, out);
    return utf8(out);
}

// Fewer decimals as the value grows: 1.2345 keeps 2, 12.345 keeps 1 and 123.45 keeps none. From
// 1000 up it switches to the locale's grouped form, so 1234.6 reads "1,235".
std::string trim(double q) {
    const std::string text = fixed(q, q >= 100 ? 0 : q >= 10 ? 1 : 2);
    if (q >= 1000) return grouped(q).value_or(text);
    return text;
}

}  // namespace

std::string tokens(int64_t value) {
    const auto v = static_cast<double>(value);
    // For 123,456,789,012, the value divided by 1e8 is 1234.56789 and reads "1,235 亿". For 12,345,
    // the value divided by 1e4 is 1.2345 and gets two decimals before "万".
    if (std::fabs(v) >= 1e8) return trim(v / 1e8) + " 亿";
    if (std::fabs(v) >= 1e4) return trim(v / 1e4) + " 万";
    return Text::digits(value);
}

std::string full(int64_t value) { return groupedInteger(value); }

// 1234.5 goes through grouping, 250.4 gives "$250" and 3.456 gives "$3.46". Negative amounts
// always take the two-decimal branch.
std::string cost(double dollars) {
    if (dollars >= 1000) return "$" + grouped(dollars).value_or(Text::digits(saturatingTruncate(dollars)));
    if (dollars >= 100) return "$" + fixed(dollars, 0);
    return "$" + fixed(dollars, 2);
}

std::string axisCost(double dollars) {
    // Whole amounts such as 50 read "$50" even below 100, where cost would give "$50.00".
    if (dollars == std::round(dollars))
        return "$" + grouped(dollars).value_or(Text::digits(saturatingTruncate(dollars)));
    return cost(dollars);
}

std::string relative(double seconds) {
    // The current time as fractional seconds since 1970, the same scale as `seconds`.
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return relative(seconds, now);
}

std::string relative(double seconds, double now) {
    const double from = clampedMoment(now);
    const double to = clampedMoment(seconds);
    UErrorCode status = U_ZERO_ERROR;
    // The calendar starts at `now`, in the local zone at that moment.
    icu::GregorianCalendar calendar(localZoneAt(from), chinese(), status);
    calendar.setTime(from * 1000.0, status);
    // The largest calendar unit in which the two moments differ, counted whole (truncated).
    static constexpr std::pair<UCalendarDateFields, URelativeDateTimeUnit> units[] = {
        {UCAL_YEAR, UDAT_REL_UNIT_YEAR},          {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
        {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK},  {UCAL_DATE, UDAT_REL_UNIT_DAY},
        {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},   {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
        {UCAL_SECOND, UDAT_REL_UNIT_SECOND}};
    int32_t amount = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    // Fields are tried from years down to seconds, and the first non-zero difference wins. For
    // example, from 10:00 to 12:30 on the same day, the year, month, week and date differences are
    // all zero and the hour difference is 2, which gives "2小时后".
    for (const auto& [field, relativeUnit] : units) {
        const int32_t difference = calendar.fieldDifference(to * 1000.0, field, status);
        if (U_FAILURE(status)) break;
        if (difference != 0) {
            amount = difference;
            unit = relativeUnit;
            break;
        }
    }
    // A failure in the loop must not make the formatter's construction fail as well.
    status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(chinese(), nullptr, UDAT_STYLE_SHORT, UDISPCTX_CAPITALIZATION_NONE,
                                             status);
    // Without a formatter, the absolute date and time is shown instead.
    if (U_FAILURE(status)) return dateTime(seconds);
    icu::UnicodeString out;
    // Less than a whole unit apart: the direction still follows the moments, so a moment just gone reads
    // as past ("0秒前") rather than to come.
    const double offset = amount != 0 ? static_cast<double>(amount) : (to < from ? -0.0 : 0.0);
    formatter.formatNumeric(offset, unit, out, status);
    if (U_FAILURE(status) || out.isEmpty()) return dateTime(seconds);
    return utf8(out);
}

std::string dateTime(double seconds) { return formatMoment(seconds, "M月d日 HH:mm", chinese()); }

std::string clock(double seconds, bool withDay) {
    return formatMoment(seconds, withDay ? "M月d日 HH:mm" : "HH:mm", chinese());
}

std::string day(double seconds) { return formatMoment(seconds, "M月d日 EEE", chinese()); }

// For example, a 300-second bucket from 09:00 gives "09:00 – 09:05". An hourly bucket adds the
// month and day before its start.
std::string bucketLabel(double start, int64_t seconds) {
    const std::string from = formatMoment(start, seconds < 3600 ? "HH:mm" : "M月d日 HH:mm", chinese());
    return from + " – " + formatMoment(start + static_cast<double>(seconds), "HH:mm", userLocale());
}

std::string project(std::string_view key) {
    if (key.empty()) return "（未知项目）";
    // "gemini:" keys are kept whole and are not split at path separators.
    if (key.starts_with("gemini:")) return std::string(key);
    const std::string_view last = Text::lastPathComponent(key);
    return std::string(last.empty() ? key : last);
}

}  // namespace tolvane::Fmt
