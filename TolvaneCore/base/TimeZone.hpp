#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace tolvane {

/// A time zone as the day arithmetic needs it: the offset from UTC at an instant.
/// Cheap to copy; safe to use from many threads at once.
class TimeZone {
  public:
    /// The process's local zone as the C library sees it (localtime_r / tm_gmtoff), which is also
    /// what SQLite's 'localtime' modifier uses.
    static TimeZone current();
    static TimeZone utc();
    /// A zone that is always `secondsEast` ahead of UTC.
    static TimeZone fixed(int64_t secondsEast);
    /// An IANA zone such as "Europe/Berlin"; none when the identifier is unknown.
    static std::optional<TimeZone> named(std::string_view ianaID);

    /// Seconds east of UTC at that instant, daylight saving time included. A timestamp that is not
    /// finite gives the offset at 1970-01-01 00:00 UTC.
    int64_t offsetAt(double timestamp) const;

  private:
    struct Named;  // an ICU zone behind a lock
    enum class Kind { fixed, local, named };
    Kind kind_ = Kind::fixed;
    int64_t fixedOffset_ = 0;
    std::shared_ptr<Named> named_;
};

}  // namespace tolvane
