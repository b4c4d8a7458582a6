// A damaged ledger: which files count as damaged and ours, and moving one aside.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TolvaneCore/platform/FileLock.hpp"
#include "tests/core/UsageStoreTestSupport.hpp"

using namespace tolvane;
using namespace tolvane::store_testing;
namespace fs = std::filesystem;

namespace {

// 2026-12-14 12:00:00 UTC.
constexpr double now = 1797249600.0;

/// A ledger of several pages, its write-ahead log copied into it.
void writeLedger(const std::string& path) {
    // Six hundred events with distinct ids, spread over seven session names, make the ledger span
    // enough 4096-byte pages that a cut at half its size, at three pages or at one page still
    // leaves whole pages behind. The ASSERT needs all 600 to be stored.
    UsageStore store(path);
    std::vector<UsageEvent> events;
    for (int i = 0; i < 600; ++i) events.push_back(ev(i + 1, "s" + std::to_string(i % 7), 1700000000 + i, "m", tokens(i, 1)));
    ASSERT_EQ(store.apply(result("/logs/a.jsonl", std::move(events))), 600);
}

/// Another program's database of several pages.
void writeForeign(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    SQLiteDB db(path);
    // The recursive query inserts 400 random blobs of 200 bytes each, about 80,000 bytes, so this
    // valid SQLite file of another program spans many pages and can be cut just as a ledger is.
    db.exec("CREATE TABLE notes(body BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<400)"
            " INSERT INTO notes SELECT randomblob(200) FROM n");
}

int64_t sizeOf(const std::string& path) { return static_cast<int64_t>(fs::file_size(path)); }

void cutTo(const std::string& path, int64_t size) { ASSERT_EQ(::truncate(path.c_str(), size), 0); }

// The whole file is read, bytes [from, from + length) are zeroed and the file is written back, so
// the range must lie inside the file.
void zeroRange(const std::string& path, int64_t from, int64_t length) {
    std::string bytes = temp_files::readFile(path);
    std::fill(bytes.begin() + from, bytes.begin() + from + length, '\0');
    temp_files::writeFile(path, bytes);
}

/// What opening the file for writing throws: "damaged" for DamagedLedger, else its text, "" for none.
std::string openFailure(const std::string& path, StoreAccess access) {
    // The store is built and dropped at once; only what its constructor throws matters. The first
    // matching handler wins, so DamagedLedger is checked before any other std::exception, and its
    // message must carry the path and the reason.
    try {
        UsageStore store(path, access);
    } catch (const DamagedLedger& e) {
        EXPECT_EQ(e.path(), path);
        EXPECT_EQ(std::string(e.what()), "索引库 " + path + " 已损坏（" + e.reason() + "）");
        return "damaged";
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(LedgerDamage, OnlyADamagedFileWhoseFirstPageIsOursIsTakenForOurs) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        LedgerDamage expected;
    };
    // Half-size cuts are rounded down to a page: a 90,000-byte file gives 45,000 / 4096 = 10
    // pages, so it is cut to 40,960. Zeroing bytes 0 to 15 or cutting to 2000 bytes leaves no
    // whole first page to recognise, so the damage is unknown. Zeroing bytes 4096 to 8191 keeps
    // the first page, so the file is still ours.
    const std::vector<Case> cases = {
        {"a healthy ledger", writeLedger, LedgerDamage::none},
        {"a ledger cut in half", [](const std::string& p) { writeLedger(p); cutTo(p, sizeOf(p) / 2 / 4096 * 4096); },
         LedgerDamage::ours},
        {"a ledger cut after its first page", [](const std::string& p) { writeLedger(p); cutTo(p, 4096); },
         LedgerDamage::ours},
        {"a ledger whose meta page is lost", [](const std::string& p) { writeLedger(p); zeroRange(p, 4096, 4096); },
         LedgerDamage::ours},
        {"a ledger cut inside its first page", [](const std::string& p) { writeLedger(p); cutTo(p, 2000); },
         LedgerDamage::unknown},
        {"a ledger whose header is overwritten", [](const std::string& p) { writeLedger(p); zeroRange(p, 0, 16); },
         LedgerDamage::unknown},
        {"another program's database cut in half",
         [](const std::string& p) { writeForeign(p); cutTo(p, sizeOf(p) / 2 / 4096 * 4096); }, LedgerDamage::unknown},
        {"another program's healthy database", writeForeign, LedgerDamage::none},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh path, so no case sees another case's files.
        const std::string path = freshDatabasePath("ledger-damage");
        c.make(path);
        const std::string before = temp_files::readFile(path);
        EXPECT_EQ(UsageStore::examine(path), c.expected) << c.what;
        const bool ours = c.expected == LedgerDamage::ours;
        EXPECT_EQ(openFailure(path, StoreAccess::write) == "damaged", ours) << c.what;
        EXPECT_EQ(openFailure(path, StoreAccess::read) == "damaged", ours) << c.what;
        // Unknown damage throws instead of moving a file that cannot be shown to belong to the
        // store, and a healthy file gives nullopt. A damaged file of ours is not set aside in this
        // test.
        if (c.expected == LedgerDamage::unknown) {
            EXPECT_THROW(UsageStore::setAsideDamaged(path, now), Error) << c.what;
        } else if (!ours) {
            EXPECT_EQ(UsageStore::setAsideDamaged(path, now), std::nullopt) << c.what;
        }
        if (!ours) {
            // Nothing that is not a damaged file of ours is moved or changed.
            EXPECT_EQ(temp_files::readFile(path), before) << c.what;
            EXPECT_FALSE(fs::exists(path + ".damaged-20261214-120000")) << c.what;
        }
    }
}

TEST(LedgerDamage, ADamagedLedgerGoesAsideWithItsLogAndAFreshOneTakesItsPlace) {
    const std::string path = freshDatabasePath("ledger-aside");
    writeLedger(path);
    cutTo(path, 4096 * 3);
    temp_files::writeFile(path + "-wal", "");  // an empty log left beside it
    const std::string damagedBytes = temp_files::readFile(path);

    // The returned path is built from `now`. The damaged file and its log move together, so
    // neither is left at the original path.
    const auto aside = UsageStore::setAsideDamaged(path, now);
    ASSERT_EQ(aside, path + ".damaged-20261214-120000");
    EXPECT_EQ(temp_files::readFile(*aside), damagedBytes);  // never deleted, never changed
    EXPECT_TRUE(fs::exists(*aside + "-wal"));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(path + "-wal"));

    // A fresh ledger opens in its place; a second damaged one in the same second gets a name of its own.
    {
        UsageStore fresh(path);
        EXPECT_EQ(fresh.stats().events, 0);
    }
    // The second ledger is written at a side path and renamed into place, then cut to its first
    // page, which is still recognised as ours.
    writeLedger(path + ".next");
    fs::remove(path);
    fs::rename(path + ".next", path);
    cutTo(path, 4096);
    // The first aside name is already taken, so a -2 suffix is added, and the earlier aside keeps
    // its bytes.
    EXPECT_EQ(UsageStore::setAsideDamaged(path, now), path + ".damaged-20261214-120000-2");
    EXPECT_EQ(temp_files::readFile(*aside), damagedBytes);
}

TEST(LedgerDamage, NothingIsMovedWhileAnotherRunHoldsTheLedger) {
    const std::string path = freshDatabasePath("ledger-busy");
    writeLedger(path);
    cutTo(path, 4096 * 2);
    const std::string before = temp_files::readFile(path);
    {
        // Wait::yes blocks until this lock is taken. While it is held, setAsideDamaged throws and
        // leaves the file untouched; after the scope ends, the same call succeeds.
        const FileLock otherRun(UsageStore::indexingLockPath(path), FileLock::Wait::yes);
        ASSERT_TRUE(otherRun.held());
        EXPECT_THROW(UsageStore::setAsideDamaged(path, now), Error);
        EXPECT_EQ(temp_files::readFile(path), before);
    }
    EXPECT_TRUE(UsageStore::setAsideDamaged(path, now));
}
