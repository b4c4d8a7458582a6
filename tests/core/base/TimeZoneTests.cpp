/*
 * Checks that TimeZone returns offsets east of UTC in seconds for the UTC, fixed, named and
 * process-current kinds. It also checks that FastTime::dayKey gives the same local day number as
 * SQLite's 'localtime' conversion, with the zone set through ZoneGuard.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "TolvaneCore/base/FastTime.hpp"
#include "TolvaneCore/base/TimeZone.hpp"
#include "tests/core/ZoneGuard.hpp"

using namespace tolvane;

namespace {

constexpr double kWinter = 1704067200;  // 2024-01-01T00:00Z
constexpr double kSummer = 1719792000;  // 2024-07-01T00:00Z

}  // namespace

TEST(TimeZone, OffsetsOfEachKind) {
    EXPECT_EQ(TimeZone::utc().offsetAt(kSummer), 0);
    // A fixed zone returns its offset at any instant: -34200 is minus nine and a half hours.
    EXPECT_EQ(TimeZone::fixed(-34200).offsetAt(kWinter), -34200);

    auto berlin = TimeZone::named("Europe/Berlin");
    ASSERT_TRUE(berlin);
    EXPECT_EQ(berlin->offsetAt(kWinter), 3600);
    EXPECT_EQ(berlin->offsetAt(kSummer), 7200);
    // A copy keeps the rules of the named zone, so it still gives the summer offset.
    TimeZone copy = *berlin;
    EXPECT_EQ(copy.offsetAt(kSummer), 7200);
    EXPECT_EQ(TimeZone::named("Asia/Kolkata")->offsetAt(kSummer), 19800);

    // Names must match exactly: an unknown name, an empty name, or a trailing space all yield no
    // zone.
    for (const char* unknown : {"Not/AZone", "", "Europe/Berlin "})
        EXPECT_FALSE(TimeZone::named(unknown)) << unknown;
}

TEST(TimeZone, CurrentFollowsTheCLibraryAndAgreesWithSQLite) {
    testing_zone::ZoneGuard tz("America/New_York");
    const TimeZone local = TimeZone::current();
    // -18000 is five hours behind UTC in winter; -14400 is four hours behind in summer.
    EXPECT_EQ(local.offsetAt(kWinter), -18000);
    EXPECT_EQ(local.offsetAt(kSummer), -14400);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(db, "SELECT CAST(strftime('%Y%m%d', ?, 'unixepoch', 'localtime') AS INTEGER)", -1,
                           &st, nullptr),
        SQLITE_OK);
    // Around midnight on both sides of the spring change.
    for (double ts : {1710046799.0, 1710046800.0, 1710129599.0, 1710129600.0, kWinter, kSummer + 4 * 3600}) {
        // The statement is reset before each new bind so it can be stepped again.
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, static_cast<sqlite3_int64>(ts));
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        // SQLite's %Y%m%d cast to an integer is the day key to match; the instants sit one second
        // either side of local midnight around the clock change.
        EXPECT_EQ(FastTime::dayKey(ts, local), sqlite3_column_int(st, 0)) << ts;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}
