#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "TolvaneCore/prices/PriceCatalog.hpp"
#include "TolvaneCore/base/FunctionRef.hpp"
#include "TolvaneCore/base/SQLite.hpp"
#include "TolvaneCore/platform/FileLock.hpp"
#include "TolvaneCore/usage/LedgerDamage.hpp"
#include "TolvaneCore/usage/ScanTypes.hpp"
#include "TolvaneCore/usage/UsageQueryTypes.hpp"
#include "TolvaneCore/records/UsageRecords.hpp"

namespace tolvane {

/// How a store opens its file: `write` for the process that indexes (it builds, migrates and
/// repairs the file); `read` for one that only asks: the file is opened read-only, nothing is
/// created, migrated or repaired, and every query answers from what is committed at that moment.
enum class StoreAccess { write, read };

/// The usage ledger: one SQLite database (schema "3") with every indexed model call, the sessions
/// they belong to, the read position of every log file, the newest quota observation per tool
/// account, and a few settings in `meta`.
///
/// One object per open database, shared by reference. Every public operation holds the store's
/// mutex for its whole run, so no two operations of one store overlap and callers wait their turn;
/// a public operation must never be called from inside another one (the `...Locked` members serve
/// that case). Apart from the constructor, no operation throws: each gives an empty, absent or zero
/// result instead, and a write that fails leaves its text for `takeWriteFailure()`.
///
/// A file is ours when it holds nothing yet, or when its meta carries our schema tag and every table
/// in it is one of ours; any other SQLite file is refused and left untouched. Opening for writing
/// builds the schema in a file that holds nothing yet, and builds the missing event indexes of a
/// first index that was cut short, unless another process is indexing the file at that moment (the
/// run that holds `lockForIndexing()` builds them itself).
class UsageStore {
public:
    /// What the store remembers of one indexed log file.
    struct FileRecord {
        int64_t id = 0;
        int64_t size = 0;
        double mtime = 0;
        int64_t offset = 0;
        std::optional<std::string> state;
        /// The fingerprint of the file's first `offset` bytes (LogFingerprint); none in a row written
        /// before fingerprints were kept.
        std::optional<int64_t> fingerprint;
        friend bool operator==(const FileRecord&, const FileRecord&) = default;
    };

    /// With write access: creates the containing folders (mode 0700), opens the database and
    /// creates the schema in one transaction. With read access: opens an existing file read-only.
    /// Throws FileSystemError or SQLiteError naming the path (also for a database of another
    /// program, or a missing file with read access).
    explicit UsageStore(std::string path, StoreAccess access = StoreAccess::write);
    /// When a writer finds the file of the current schema incomplete (event indexes or summary tables
    /// missing, as a first index cut short leaves it): repair it while opening, or leave that to
    /// `repair()` on a thread that may take the time (queries then read the events).
    enum class Repair { onOpen, later };
    UsageStore(std::string path, StoreAccess access, Repair repair);
    ~UsageStore();
    UsageStore(const UsageStore&) = delete;
    UsageStore& operator=(const UsageStore&) = delete;

    // ---- writes (UsageStoreWrites.cpp) ----

    /// Stores one file's scan result in one transaction; returns the result's number of events, or
    /// 0 when nothing was stored (the database is then exactly as before the call).
    int apply(const FileScanResult& result);

    /// Stores scan results several files per transaction, for a writer that stores many files in a
    /// row. `add` begins a transaction when none is open and writes the file's row, sessions and
    /// quota in a savepoint of its own (a file whose part fails is left out alone); its events wait
    /// and are written at `commit`, sorted by key together with those of the other files of the
    /// transaction, so that each page of the events table is visited once per transaction instead
    /// of once per event. The stored rows are the same as with `apply` one file after another.
    /// A waiting event is a small row of numbers with its session and model texts kept once per
    /// transaction, and `add` lets go of the rest of the result, so a transaction of many events
    /// takes little memory. While a transaction is open the store is held for every other
    /// operation, so the writer keeps its transactions short. Used from one thread only; the
    /// destructor commits what is open.
    class Batch {
    public:
        explicit Batch(UsageStore& store) : store_(store) {}
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        /// false when the file's part failed or no transaction could be begun: nothing of it is stored.
        bool add(FileScanResult result);
        /// Writes the waiting events and ends the open transaction. When an event cannot be written,
        /// the transaction is rolled back and its files are stored again one by one, each in its own
        /// savepoint; false when even that commit failed, and then none of them is stored.
        bool commit();
        bool open() const { return lock_.owns_lock(); }
        /// Events waiting for the commit.
        size_t waitingEvents() const { return rows_.size() - written_; }

    private:
        /// One event of the open transaction; its texts are indexes into `texts_`.
        struct Row {
            int64_t key;
            double timestamp;
            Tokens tokens;
            int64_t fileRow;
            int64_t sessionRow;
            uint32_t session;
            uint32_t model;
            int day;
            int agent;
        };
        /// One file of the open transaction: its result without events, and its rows.
        struct Taken {
            FileScanResult result;
            size_t firstRow, endRow;
        };
        uint32_t text(const std::string& value);
        void writeWaiting();  // throws
        bool storeOneByOne();
        void clear();

        UsageStore& store_;
        std::unique_lock<std::mutex> lock_;
        std::vector<Taken> taken_;
        std::vector<Row> rows_;
        size_t written_ = 0;  ///< rows_ before this one are written
        std::deque<std::string> texts_;
        std::unordered_map<std::string_view, uint32_t> textIDs_;
    };

    /// When the events table is empty, drops its secondary indexes so that a first index loads the
    /// rows without maintaining them; true when it did. `buildEventIndexes()` creates them again, and
    /// so do the next index run and the next open for writing while nobody indexes the file, so a
    /// load that never finishes leaves nothing for a query to miss for long.
    bool deferEventIndexes();
    /// Whether an opening with Repair::later left the file incomplete.
    bool repairPending();
    /// Completes such a file (in one transaction); nothing when there is nothing to repair.
    void repair();
    /// Creates the secondary indexes of the events table that are missing and builds the summary
    /// tables again.
    void buildEventIndexes();
    /// Keeps the summary tables (usage per day, tool, model and price tier, per session, day, model and
    /// tier, and per session over its whole life) for these tier thresholds: builds them again, in one transaction, when they
    /// were kept for others. Queries priced with other thresholds read the events themselves.
    void keepRollupsFor(const std::vector<int64_t>& thresholds);
    /// Waits until no other index run (of this or another process) works on this file, then holds
    /// the file for the caller's run until the returned lock is destroyed. A lock that cannot be
    /// taken (a read-only folder) holds nothing and does not wait.
    FileLock lockForIndexing() const;
    /// Sets session titles of one tool with one rank, in one transaction. Titles are folded into one
    /// line of at most 72 characters; empty titles and sessions without a row are skipped, and a
    /// stored title of a higher rank stays.
    void setTitles(Agent agent, const std::map<std::string, std::string>& titles, int64_t rank);
    /// Stores the snapshot as the newest of its tool account, whatever is stored.
    void saveQuota(const QuotaSnapshot& snapshot);
    /// Deletes all usage data (meta stays) in one transaction, then compacts the file.
    void reset();
    /// Every indexed file, by path.
    std::map<std::string, FileRecord> knownFiles();
    /// Sets the fingerprints of stored files (by path), changing nothing else, in one transaction.
    void setFingerprints(const std::vector<std::pair<std::string, int64_t>>& fingerprints);
    /// Gives stored files other paths, in one transaction: each pair is (stored path, new path). When a
    /// row with the new path exists too, the two rows are one file under two spellings: they become
    /// one row (the read position of the one whose file was seen changed last, and the events of both).
    void renameFiles(const std::vector<std::pair<std::string, std::string>>& renames);
    /// Every Codex session that has a parent: sid → parent sid.
    std::map<std::string, std::string> codexParents();

    /// The first write that failed since the last call: "无法写入索引库 ", the path, "：" and the
    /// reason in SQLite's words with the system's in brackets ("database or disk is full (No space
    /// left on device)"); none when every write went through.
    std::optional<std::string> takeWriteFailure();
    /// Caps the file at this many pages on this connection (PRAGMA max_page_count): a write that
    /// would grow it further fails as on a full disk. For tests and benchmarks of that case.
    void setPageLimit(int64_t pages);

    // ---- queries (UsageStoreQueries.cpp) ----

    /// Usage grouped by the dimensions in the order given, each group priced per model and price
    /// tier; rows in the order the database first delivers their keys.
    std::vector<UsageRow> aggregate(const std::vector<Dimension>& by, const UsageFilter& filter,
                                    const PriceCatalog& prices);
    /// All matching usage in one row without keys (zero when nothing matches).
    UsageRow totals(const UsageFilter& filter, const PriceCatalog& prices);
    /// The number of sessions with matching events.
    int64_t distinctSessions(const UsageFilter& filter);
    /// Usage per session, newest activity first.
    std::vector<SessionRow> sessions(const UsageFilter& filter, const PriceCatalog& prices);
    /// Usage per tool in buckets of local time (UTC plus `utcOffset`) from `from` up to `to`, by start
    /// and then tool; nothing for a bucket length of 0 or less.
    std::vector<SeriesPoint> series(int64_t bucketSeconds, double from, double to, int64_t utcOffset,
                                    const PriceCatalog& prices);
    /// The token total of every bucket that has events, in the database's order.
    std::vector<int64_t> bucketTotals(int64_t bucketSeconds, double from, double to, int64_t utcOffset);
    /// One bucketing of one time span, for `bucketTotals` of several spans at once.
    struct BucketSpan {
        int64_t bucketSeconds;
        double from, to;
    };
    /// `bucketTotals` of every span (in the order given), all from one read of the events between the
    /// earliest start and the latest end: for spans that overlap, each event is read once.
    std::vector<std::vector<int64_t>> bucketTotals(const std::vector<BucketSpan>& spans, int64_t utcOffset);
    /// Every event from `since` on, in time order.
    std::vector<ActivityPoint> activity(double since);
    /// The stored quota snapshots, newest observation first; unreadable ones are left out.
    std::vector<QuotaSnapshot> quotas();
    /// A reader reads them again only when the ledger changed since its last call.
    StoreStats stats();

    /// While it lives, the queries this thread runs (on any store) stop as soon as `stop` returns true,
    /// each with the part of its result it has: for work whose result is no longer wanted.
    class StopWhen {
    public:
        explicit StopWhen(std::function<bool()> stop);
        ~StopWhen();
        StopWhen(const StopWhen&) = delete;
        StopWhen& operator=(const StopWhen&) = delete;

    private:
        std::function<bool()> stop_;
        const std::function<bool()>* outer_;
    };

    // ---- a damaged file (UsageStoreSchema.cpp, LedgerDamage.cpp) ----

    /// Whether SQLite finds the file at `path` damaged, and whether it is then ours. Reads only; side
    /// files it had to open beside the file go again.
    static LedgerDamage examine(const std::string& path);
    /// Moves a damaged ledger of ours aside (`LedgerRecovery::asideName`), its write-ahead log and
    /// shared-memory files with it under the same new name, so that the next open starts an empty file;
    /// nothing is deleted. Holds the index lock for the move, without waiting for it, and looks at the
    /// file again under it. Returns the new name; none when the file is not damaged (nothing to do).
    /// Throws Error naming the reason when it may not or cannot: another process is indexing the file,
    /// the file cannot be shown to be ours, or the move failed.
    static std::optional<std::string> setAsideDamaged(const std::string& path, double now);
    /// The lock file that an index run holds beside the database at `path`.
    static std::string indexingLockPath(const std::string& path);

    // ---- settings (UsageStoreSchema.cpp) ----

    std::optional<std::string> meta(const std::string& key);
    void setMeta(const std::string& key, const std::string& value);

    // ---- summary tables: their layout (UsageStoreRollups.cpp) ----

    /// The meta key that holds the tier thresholds the summary tables were built for; absent while
    /// they are out of date (queries then read the events).
    static constexpr const char* rollupTiersKey = "rollup_tiers";
    static constexpr const char* createRollupTablesSQL =
        "CREATE TABLE IF NOT EXISTS rollup_day(day INTEGER NOT NULL, agent INTEGER NOT NULL, model TEXT NOT NULL,"
        " tier INTEGER NOT NULL, input INTEGER NOT NULL, output INTEGER NOT NULL, cache_read INTEGER NOT NULL,"
        " cache_write INTEGER NOT NULL, cache_write_1h INTEGER NOT NULL, reasoning INTEGER NOT NULL,"
        " calls INTEGER NOT NULL, PRIMARY KEY(day, agent, model, tier)) WITHOUT ROWID;"
        "CREATE TABLE IF NOT EXISTS rollup_session(session_id INTEGER NOT NULL, day INTEGER NOT NULL,"
        " model TEXT NOT NULL, tier INTEGER NOT NULL, agent INTEGER NOT NULL, input INTEGER NOT NULL,"
        " output INTEGER NOT NULL, cache_read INTEGER NOT NULL, cache_write INTEGER NOT NULL,"
        " cache_write_1h INTEGER NOT NULL, reasoning INTEGER NOT NULL, calls INTEGER NOT NULL,"
        " first_ts REAL NOT NULL, last_ts REAL NOT NULL, PRIMARY KEY(day, session_id, model, tier)) WITHOUT ROWID;"
        "CREATE TABLE IF NOT EXISTS rollup_session_total(session_id INTEGER PRIMARY KEY, agent INTEGER NOT NULL,"
        " first_ts REAL NOT NULL, last_ts REAL NOT NULL, totals BLOB NOT NULL);";
    static constexpr const char* clearRollupTablesSQL =
        "DELETE FROM rollup_day; DELETE FROM rollup_session; DELETE FROM rollup_session_total;";
    /// Thresholds as stored under `rollupTiersKey`: decimal, comma-separated.
    static std::string tiersText(const std::vector<int64_t>& thresholds);
    static std::vector<int64_t> tiersFromText(std::string_view text);
    /// The number of thresholds an event's context (input, cache reads and writes of the events row `e`)
    /// strictly exceeds, as SQL; the thresholds are integers of the parsed catalogue, never its text.
    static std::string tierSQL(const std::vector<int64_t>& thresholds);

    /// The path the store was opened with.
    const std::string& path() const { return path_; }

private:
    /// The write statements, prepared at first use and re-bound for every call.
    struct WriteStatements {
        Statement filesUpsert, fileID, deleteFileEvents, sessionsUpsert, bareSession, sessionID, eventsUpsert,
            quotaUpsert;
    };
    struct ApplyContext;  // what one apply keeps while it runs (UsageStoreWrites.cpp)

    std::optional<std::string> metaLocked(const std::string& key);             // throws SQLiteError
    void setMetaLocked(const std::string& key, const std::string& value);      // throws SQLiteError
    void createOrRebuildSchema();                                              // throws SQLiteError
    void createEventIndexesLocked();                                           // throws SQLiteError
    /// Adds the fingerprint column to a files table of an earlier layout; `fingerprints_` says
    /// whether the table has it (a file that cannot be written goes on without).
    void addFingerprintColumnLocked();
    /// With write access: the schema of a file that holds nothing yet (or an earlier one of ours),
    /// the missing event indexes and summary tables when nobody indexes the file (or later).
    void prepareForWriting(bool current, bool complete, Repair repair);        // throws SQLiteError
    /// Whether the file has every event index and summary table, and the tables are up to date.
    bool completeLocked();                                                     // throws SQLiteError

    // ---- summary tables (UsageStoreRollups.cpp) ----
    /// While on, every change of an event marks its session's day (old and new) for `refreshRollupsLocked`.
    void watchEventsLocked(bool on);                                           // throws SQLiteError
    /// Builds the summary tables from all events for `rollupTiers_`, inside the caller's transaction.
    void rebuildRollupsLocked();                                               // throws
    /// Brings the summary tables up to date with the events of the marked sessions, inside the
    /// caller's transaction; when that fails they are marked out of date instead (queries then read
    /// the events). Throws only when even that fails.
    void refreshRollupsLocked();                                               // throws
    /// Marks the summary tables out of date.
    void forgetRollupsLocked();                                                // throws
    /// `write` (which returns the number of events it stored) inside a savepoint of its own: when
    /// it throws, its part is rolled back and the rest of the transaction stays; 0 then.
    int inFileSavepoint(FunctionRef<int()> write);                             // throws
    /// The file's row (its events deleted when the result replaces them) and its sessions; the
    /// file's row id, none when the row is missing.
    std::optional<int64_t> writeFileLocked(const FileScanResult& result);      // throws
    void writeEventLocked(int agent, int64_t fileRow, int64_t sessionRow, int64_t key, double timestamp, int day,
                          const std::string& model, const Tokens& tokens);  // throws
    void writeQuotaLocked(const FileScanResult& result);                       // throws
    bool fileRowExists(const std::string& path);                               // throws
    WriteStatements& writes();                                                 // throws SQLiteError
    /// The stored part of apply, inside its transaction; false when the file row is missing.
    bool applyLocked(const FileScanResult& result, ApplyContext& context);     // throws
    /// The row id of a session, inserting a bare row when there is none; cached for one apply only,
    /// so that it never hands out an id that a rollback or another process's reset took away.
    int64_t sessionRowID(ApplyContext& context, Agent agent, const std::string& sid);  // throws

    /// Keeps the connection's last failure as the write failure, unless one is kept already.
    void noteWriteFailureLocked();
    /// Runs `write` in a write transaction and commits it; a failure is kept as the write failure and
    /// the transaction rolled back.
    void inWriteTransactionLocked(FunctionRef<void()> write);

    /// A first load checkpoints the write-ahead log only at its end and reads the file without the
    /// memory map; `restoreSettingsLocked` sets the connection's checkpoint interval and map back and
    /// checkpoints.
    void bulkLoadSettingsLocked();
    void restoreSettingsLocked();

    /// The connection's memory map of the file (address space only; the pages are the system's file cache).
    static constexpr const char* mapFileSQL = "PRAGMA mmap_size=1073741824";

    std::string path_;
    StoreAccess access_;
    SQLiteDB db_;
    bool watchingEvents_ = false;
    bool repairPending_ = false;
    bool fingerprints_ = false;  ///< the files table has its fingerprint column
    std::vector<int64_t> rollupTiers_;  ///< the thresholds the writer keeps the summary tables for
    std::optional<int64_t> savedAutocheckpoint_;  ///< during a first load: the interval to set back
    std::mutex mutex_;
    std::unique_ptr<WriteStatements> writes_;
    std::optional<std::string> writeFailure_;  ///< for takeWriteFailure()
    /// A reader's last statistics and the data version they were read at: a reader sees the ledger
    /// change only through another connection's commit, which changes the version.
    std::optional<std::pair<int64_t, StoreStats>> readStats_;
};

}  // namespace tolvane
