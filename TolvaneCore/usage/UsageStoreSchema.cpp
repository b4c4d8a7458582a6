#include <sqlite3.h>

#include <array>

#include "TolvaneCore/base/Brand.hpp"
#include "TolvaneCore/platform/FileSystem.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"

namespace tolvane {

namespace {

constexpr const char* schemaVersion = "3";

/// The connection's settings; then `mapFileSQL`: reads go through a memory map of the file (address space only; the
/// pages are the system's file cache), so a look-up by key through a secondary index costs no system
/// call and no copy: a range of days reads its events at a fraction of the cost of reading them into
/// the connection's own page cache one by one. Nothing here writes to the file.
constexpr const char* connectionSetup = "PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY;";

constexpr const char* writeAheadLog = "PRAGMA journal_mode=WAL";

constexpr const char* createMeta = "CREATE TABLE IF NOT EXISTS meta(k TEXT PRIMARY KEY, v TEXT)";

/// Every table of ours: a file whose meta "schema" holds another value has these dropped and created anew.
constexpr std::array<const char*, 6> ourTables = {"events", "sessions", "files", "quota", "rollup_day", "rollup_session"};

/// What an opened file holds: the number of its own tables, views, indexes and triggers, whether it
/// has a `meta` table with the columns k and v, and whether it is complete: all three event indexes
/// and both summary tables, and no index of an older layout (a first scan builds the indexes at its
/// end, so one that was cut short leaves them to the next open).
constexpr const char* fileContentsSQL =
    "SELECT (SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'),"
    " (SELECT count(*) FROM sqlite_master WHERE type='table' AND name='meta')"
    " AND (SELECT count(*) FROM pragma_table_info('meta') WHERE name IN ('k','v'))=2,"
    " (SELECT count(*) FROM sqlite_master WHERE type='index'"
    "  AND name IN ('events_file','events_session','events_ts'))=3"
    " AND (SELECT count(*) FROM pragma_index_info('events_ts'))=5"
    " AND (SELECT count(*) FROM sqlite_master WHERE name IN ('rollup_day','rollup_session','rollup_session_sessions'))=3"
    " AND NOT EXISTS (SELECT 1 FROM sqlite_master WHERE name='events_day')";

constexpr const char* createTables =
    "CREATE TABLE files(id INTEGER PRIMARY KEY, path TEXT UNIQUE NOT NULL, agent INTEGER NOT NULL,"
    " size INTEGER NOT NULL, mtime REAL NOT NULL, offset INTEGER NOT NULL, state TEXT, error TEXT);"
    "CREATE TABLE sessions(id INTEGER PRIMARY KEY, agent INTEGER NOT NULL, sid TEXT NOT NULL, project TEXT,"
    " title TEXT, title_rank INTEGER NOT NULL DEFAULT -1, account TEXT, parent TEXT, source TEXT,"
    " UNIQUE(agent, sid));"
    "CREATE TABLE events(agent INTEGER NOT NULL, key INTEGER NOT NULL, file_id INTEGER NOT NULL,"
    " session_id INTEGER NOT NULL, ts REAL NOT NULL, day INTEGER NOT NULL, model TEXT NOT NULL,"
    " input INTEGER NOT NULL, output INTEGER NOT NULL, cache_read INTEGER NOT NULL,"
    " cache_write INTEGER NOT NULL, cache_write_1h INTEGER NOT NULL, reasoning INTEGER NOT NULL,"
    " PRIMARY KEY(agent, key)) WITHOUT ROWID;"
    "CREATE TABLE quota(agent INTEGER NOT NULL, account TEXT NOT NULL, observed REAL NOT NULL,"
    " json TEXT NOT NULL, PRIMARY KEY(agent, account));";

/// The stop condition of the queries of this thread (see UsageStore::StopWhen).
thread_local const std::function<bool()>* currentStop = nullptr;

/// Asked every few thousand steps of a statement: non-zero ends it as interrupted.
int stopRequested(void*) { return currentStop && (*currentStop)() ? 1 : 0; }

/// Creates the folder that holds the database (not for a bare file name), then opens it.
SQLiteDB openInFolder(const std::string& path) {
    FileSystem::createFolders(FileSystem::parentFolder(path));
    return SQLiteDB(path);
}

/// The one row of a statement; throws the connection's message when there is none.
void stepToRow(SQLiteDB& db, Statement& st) {
    if (sqlite3_step(st.stmt()) != SQLITE_ROW) throw SQLiteError(sqlite3_errmsg(db.handle()));
}

/// Whose file an opened database is. Only a file without any table, view, index or trigger (also a
/// new or zero-length one) and a file with our `meta` table holding a "schema" value may be built
/// or rebuilt: anything else belongs to someone else and stays untouched.
struct FileContents {
    enum class Kind { empty, current, otherSchema, foreign } kind = Kind::foreign;
    bool complete = false;
};

FileContents readFileContents(SQLiteDB& db) {
    FileContents contents;
    bool hasMeta = false;
    {
        Statement st = db.prepare(fileContentsSQL);
        stepToRow(db, st);
        const int64_t objects = sqlite3_column_int64(st.stmt(), 0);
        hasMeta = sqlite3_column_int64(st.stmt(), 1) != 0;
        contents.complete = sqlite3_column_int64(st.stmt(), 2) != 0;
        if (objects == 0) {
            contents.kind = FileContents::Kind::empty;
            return contents;
        }
    }
    if (!hasMeta) return contents;
    Statement st = db.prepare("SELECT v IS ? FROM meta WHERE k='schema'");
    st.bind({schemaVersion});
    const int rc = sqlite3_step(st.stmt());
    if (rc == SQLITE_ROW) {
        contents.kind = sqlite3_column_int64(st.stmt(), 0) ? FileContents::Kind::current : FileContents::Kind::otherSchema;
    } else if (rc != SQLITE_DONE) {
        throw SQLiteError(sqlite3_errmsg(db.handle()));
    }
    return contents;
}

/// Refuses a database of another program, naming it.
void requireOurs(const FileContents& contents, const std::string& path) {
    if (contents.kind != FileContents::Kind::foreign) return;
    throw SQLiteError("不是 " + std::string(Brand::name) + " 的索引库，未作任何改动：" + path);
}

}  // namespace

UsageStore::UsageStore(std::string path, StoreAccess access) : UsageStore(std::move(path), access, Repair::onOpen) {}

UsageStore::UsageStore(std::string path, StoreAccess access, Repair repair)
    : path_(std::move(path)),
      access_(access),
      db_(access == StoreAccess::read ? SQLiteDB(path_, SQLiteDB::ReadOnly{}) : openInFolder(path_)) {
    db_.exec(connectionSetup);
    db_.exec(mapFileSQL);
    sqlite3_progress_handler(db_.handle(), 4000, stopRequested, nullptr);
    if (access_ == StoreAccess::read)
        openForReading();
    else
        openForWriting(repair);
}

bool UsageStore::repairPending() {
    std::lock_guard lock(mutex_);
    return repairPending_;
}

void UsageStore::repair() {
    std::lock_guard lock(mutex_);
    if (!repairPending_) return;
    try {
        createOrRebuildSchema();
        repairPending_ = false;
    } catch (const Error&) {
        // the next open tries again
    }
}

UsageStore::StopWhen::StopWhen(std::function<bool()> stop) : stop_(std::move(stop)), outer_(currentStop) {
    currentStop = &stop_;
}

UsageStore::StopWhen::~StopWhen() { currentStop = outer_; }

void UsageStore::openForReading() {
    const FileContents contents = readFileContents(db_);
    requireOurs(contents, path_);
    if (contents.kind != FileContents::Kind::current)
        throw SQLiteError("索引库尚未建好：" + path_);
}

void UsageStore::openForWriting(Repair repair) {
    // Nothing is written before the file is known to be ours: a file of another program is left
    // exactly as it was, journal mode included.
    const FileContents contents = readFileContents(db_);
    requireOurs(contents, path_);
    db_.execWaiting(writeAheadLog);
    rollupTiers_ = PriceCatalog().tierThresholds();
    bool rollupsKept = false;
    if (contents.kind == FileContents::Kind::current) {
        if (auto kept = metaLocked(rollupTiersKey)) {
            rollupTiers_ = tiersFromText(*kept);
            rollupsKept = true;
        }
    }
    if (contents.kind != FileContents::Kind::current)
        createOrRebuildSchema();
    else if (!contents.complete || !rollupsKept)
        repair == Repair::onOpen ? createOrRebuildSchema() : void(repairPending_ = true);
    watchEventsLocked(true);
}

void UsageStore::createEventIndexesLocked() {
    // Day ranges are read from the summary tables, and from the events through their time (a day
    // lies within two days of its UTC date in every zone): no index of days is kept.
    // The time index also holds the four counters of a token total, so the alerts' history of two
    // weeks is read from it alone; one of an older layout is built again.
    int64_t columns = 0;
    {
        Statement timeColumns = db_.prepare("SELECT count(*) FROM pragma_index_info('events_ts')");
        stepToRow(db_, timeColumns);
        columns = sqlite3_column_int64(timeColumns.stmt(), 0);
    }
    if (columns != 0 && columns != 5) db_.exec("DROP INDEX events_ts");
    db_.exec(
        "DROP INDEX IF EXISTS events_day;"
        "CREATE INDEX IF NOT EXISTS events_file ON events(file_id);"
        "CREATE INDEX IF NOT EXISTS events_session ON events(session_id);"
        "CREATE INDEX IF NOT EXISTS events_ts ON events(ts, input, output, cache_read, cache_write);");
    db_.exec(createRollupTablesSQL);
}

UsageStore::~UsageStore() = default;

void UsageStore::createOrRebuildSchema() {
    // One transaction that holds the write lock from its start, and looks at the file again once it
    // has it: another process opening the same new file at the same moment either finished the
    // schema before (nothing left to do here) or waits for this one to finish.
    db_.execWaiting("BEGIN IMMEDIATE");
    try {
        const FileContents contents = readFileContents(db_);
        requireOurs(contents, path_);
        if (contents.kind != FileContents::Kind::current) {
            db_.exec(createMeta);
            for (const char* table : ourTables) db_.exec(std::string("DROP TABLE IF EXISTS ") + table);
            db_.exec(createTables);
            setMetaLocked("schema", schemaVersion);
        }
        createEventIndexesLocked();
        rebuildRollupsLocked();  // only an incomplete file comes here
        db_.exec("COMMIT");
    } catch (const Error&) {
        try {
            db_.exec("ROLLBACK");
        } catch (const Error&) {
        }
        throw;
    }
}

std::optional<std::string> UsageStore::metaLocked(const std::string& key) {
    Statement st = db_.prepare("SELECT v FROM meta WHERE k=?");
    st.bind({key});
    const int rc = sqlite3_step(st.stmt());
    if (rc == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(st.stmt(), 0);
        if (!text) return std::nullopt;
        return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(st.stmt(), 0)));
    }
    if (rc == SQLITE_DONE) return std::nullopt;
    throw SQLiteError(sqlite3_errmsg(db_.handle()));
}

void UsageStore::setMetaLocked(const std::string& key, const std::string& value) {
    Statement st = db_.prepare("INSERT INTO meta(k,v) VALUES(?,?) ON CONFLICT(k) DO UPDATE SET v=excluded.v");
    st.bind({key, value});
    if (sqlite3_step(st.stmt()) != SQLITE_DONE) throw SQLiteError(sqlite3_errmsg(db_.handle()));
}

std::optional<std::string> UsageStore::meta(const std::string& key) {
    std::lock_guard lock(mutex_);
    try {
        return metaLocked(key);
    } catch (const Error&) {
        return std::nullopt;
    }
}

void UsageStore::setMeta(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    try {
        setMetaLocked(key, value);
    } catch (const Error&) {
    }
}

}  // namespace tolvane
