/*
 * Gives the UTC offset at an instant for three kinds of zone, chosen by the factory that built the
 * object: a fixed offset, the C library's local zone, or an ICU zone looked up by IANA identifier.
 * offsetAt dispatches on kind_. A fixed zone returns its stored seconds. The local zone converts
 * through localtime_r. A named zone asks its ICU object while holding that object's mutex. Copies
 * of a named zone share one Named through shared_ptr, so every copy locks the same mutex.
 */
#include "TolvaneCore/base/TimeZone.hpp"

#include <ctime>
#include <mutex>
#include <string>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "TolvaneCore/base/FastTime.hpp"

namespace tolvane {

// Shared by every copy of one named zone, so all of them serialize on a single lock around a
// single ICU object.
struct TimeZone::Named {
    std::mutex lock;  // ICU zone objects are not documented as safe for concurrent use
    std::unique_ptr<icu::TimeZone> zone;
};

TimeZone TimeZone::current() {
    tzset();  // pick up the zone as it is now, not as it was at the first localtime_r call
    TimeZone zone;
    zone.kind_ = Kind::local;
    return zone;
}

TimeZone TimeZone::utc() {
    // Built as fixed(0), so UTC never goes through localtime_r or ICU.
    return fixed(0);
}

TimeZone TimeZone::fixed(int64_t secondsEast) {
    TimeZone zone;
    zone.kind_ = Kind::fixed;
    zone.fixedOffset_ = secondsEast;
    return zone;
}

std::optional<TimeZone> TimeZone::named(std::string_view ianaID) {
    icu::UnicodeString id =
        icu::UnicodeString::fromUTF8(icu::StringPiece(ianaID.data(), static_cast<int32_t>(ianaID.size())));
    std::unique_ptr<icu::TimeZone> icuZone(icu::TimeZone::createTimeZone(id));
    // ICU answers an unrecognized identifier with a copy of its unknown zone rather than null, so
    // both cases must be rejected.
    if (!icuZone || *icuZone == icu::TimeZone::getUnknown()) return std::nullopt;
    TimeZone zone;
    zone.kind_ = Kind::named;
    zone.named_ = std::make_shared<Named>();
    zone.named_->zone = std::move(icuZone);
    return zone;
}

int64_t TimeZone::offsetAt(double timestamp) const {
    switch (kind_) {
        case Kind::fixed:
            return fixedOffset_;
        case Kind::local: {
            time_t t = static_cast<time_t>(FastTime::wholeSeconds(timestamp));
            struct tm parts {};
            // A conversion that fails reports 0, as if the zone were UTC.
            if (!localtime_r(&t, &parts)) return 0;
            return parts.tm_gmtoff;
        }
        case Kind::named: {
            // ICU expects milliseconds since 1970; the false argument marks the instant as UTC
            // rather than local wall time.
            double millis = static_cast<double>(FastTime::wholeSeconds(timestamp)) * 1000.0;
            int32_t raw = 0, dst = 0;
            UErrorCode status = U_ZERO_ERROR;
            {
                std::lock_guard guard(named_->lock);
                named_->zone->getOffset(millis, false, raw, dst, status);
            }
            if (U_FAILURE(status)) return 0;
            // Both parts are in milliseconds: a raw offset of 3600000 plus a dst of 3600000 gives
            // 7200000, which becomes 7200 seconds.
            return (static_cast<int64_t>(raw) + dst) / 1000;
        }
    }
    return 0;
}

}  // namespace tolvane
