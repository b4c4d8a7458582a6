#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TolvaneCore/prices/PriceCatalog.hpp"
#include "TolvaneCore/base/SQLite.hpp"
#include "TolvaneCore/usage/ScanTypes.hpp"
#include "TolvaneCore/usage/UsageQueryTypes.hpp"
#include "TolvaneCore/records/UsageRecords.hpp"

namespace tolvane {

/// The usage ledger: one SQLite database (schema "3") with every indexed model call, the sessions
/// they belong to, the read position of every log file, the newest quota observation per tool
/// account, and a few settings in `meta`.
///
/// One object per open database, shared by reference. Every public operation holds the store's
/// mutex for its whole run, so no two operations of one store overlap and callers wait their turn;
/// a public operation must never be called from inside another one (the `...Locked` members serve
/// that case). Apart from the constructor, no operation reports a failure: each gives an empty,
/// absent or zero result instead.
///
/// Opening a file whose meta "schema" is not "3" (also any other SQLite file the user names)
/// drops its tables events, sessions, files and quota and creates them empty.
class UsageStore {
public:
    /// What the store remembers of one indexed log file.
    struct FileRecord {
        int64_t id = 0;
        int64_t size = 0;
        double mtime = 0;
        int64_t offset = 0;
        std::optional<std::string> state;
        friend bool operator==(const FileRecord&, const FileRecord&) = default;
    };

    /// Creates the containing folders (mode 0700), opens the database and creates or rebuilds the
    /// schema. Throws FileSystemError or SQLiteError.
    explicit UsageStore(std::string path);
    ~UsageStore();
    UsageStore(const UsageStore&) = delete;
    UsageStore& operator=(const UsageStore&) = delete;

    // ---- writes (UsageStoreWrites.cpp) ----

    /// Stores one file's scan result in one transaction; returns the result's number of events, or
    /// 0 when nothing was stored (the database is then exactly as before the call).
    int apply(const FileScanResult& result);

    /// Stores scan results several files per transaction: `add` begins a transaction when none is
    /// open and stores one result inside it in a savepoint of its own (a file whose part fails is
    /// rolled back alone), `commit` ends the transaction. While one is open the store is held for
    /// every other operation, so a writer keeps its transactions short. Used from one thread only;
    /// the destructor commits what is still open.
    class Batch {
    public:
        explicit Batch(UsageStore& store) : store_(store) {}
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        /// The number of the result's events stored in the open transaction; 0 when the file's part
        /// failed or no transaction could be begun.
        int add(const FileScanResult& result);
        /// Ends the open transaction, if any; false when its COMMIT failed, and then nothing added
        /// since the last commit is stored.
        bool commit();
        bool open() const { return lock_.owns_lock(); }

    private:
        UsageStore& store_;
        std::unique_lock<std::mutex> lock_;
        bool lost_ = false;  ///< the open transaction was rolled back as a whole
    };
    /// When the events table is empty, drops its secondary indexes so that a first index loads the
    /// rows without maintaining them; true when it did. `buildEventIndexes()` creates them again, and
    /// so does every open, so a load that never finishes leaves nothing for a query to miss.
    bool deferEventIndexes();
    /// Creates the secondary indexes of the events table that are missing.
    void buildEventIndexes();
    /// Sets session titles of one tool with one rank, in one transaction. Titles are folded into one
    /// line of at most 72 characters; empty titles and sessions without a row are skipped, and a
    /// stored title of a higher rank stays.
    void setTitles(Agent agent, const std::map<std::string, std::string>& titles, int64_t rank);
    /// Stores the snapshot as the newest of its tool account, whatever is stored.
    void saveQuota(const QuotaSnapshot& snapshot);
    /// Deletes all usage data (meta stays) and compacts the file.
    void reset();
    /// Every indexed file, by path.
    std::map<std::string, FileRecord> knownFiles();
    /// Every Codex session that has a parent: sid → parent sid.
    std::map<std::string, std::string> codexParents();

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
    /// Every event from `since` on, in time order.
    std::vector<ActivityPoint> activity(double since);
    /// The stored quota snapshots, newest observation first; unreadable ones are left out.
    std::vector<QuotaSnapshot> quotas();
    StoreStats stats();

    // ---- settings (UsageStoreSchema.cpp) ----

    std::optional<std::string> meta(const std::string& key);
    void setMeta(const std::string& key, const std::string& value);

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
    /// One file's part of a batch inside its own savepoint; the number of events stored.
    int applyInSavepoint(const FileScanResult& result);                        // throws
    WriteStatements& writes();                                                 // throws SQLiteError
    /// The stored part of apply, inside its transaction; false when the file row is missing.
    bool applyLocked(const FileScanResult& result, ApplyContext& context);     // throws
    /// The row id of a session, inserting a bare row when there is none; cached for one apply only,
    /// so that it never hands out an id that a rollback or another process's reset took away.
    int64_t sessionRowID(ApplyContext& context, Agent agent, const std::string& sid);  // throws

    std::string path_;
    SQLiteDB db_;
    std::mutex mutex_;
    std::unique_ptr<WriteStatements> writes_;
};

}  // namespace tolvane
