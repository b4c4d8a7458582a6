#include <sqlite3.h>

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

/// What an opened file holds: the number of its own tables, views, indexes and triggers, whether it
/// has a `meta` table with the columns k and v, and whether it has all four event indexes (a first
/// scan builds them at its end, so one that was cut short leaves them to the next open).
constexpr const char* fileContentsSQL =
    "SELECT (SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'),"
    " (SELECT count(*) FROM sqlite_master WHERE type='table' AND name='meta')"
    " AND (SELECT count(*) FROM pragma_table_info('meta') WHERE name IN ('k','v'))=2,"
    " (SELECT count(*) FROM sqlite_master WHERE type='index'"
    "  AND name IN ('events_day','events_file','events_session','events_ts'))=4";

constexpr const char* dropTables =
    "DROP TABLE IF EXISTS events; DROP TABLE IF EXISTS sessions; DROP TABLE IF EXISTS files; DROP TABLE IF EXISTS quota;";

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
    "CREATE INDEX events_day ON events(day);"
    "CREATE INDEX events_file ON events(file_id);"
    "CREATE INDEX events_session ON events(session_id);"
    "CREATE TABLE quota(agent INTEGER NOT NULL, account TEXT NOT NULL, observed REAL NOT NULL,"
    " json TEXT NOT NULL, PRIMARY KEY(agent, account));";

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
    bool hasEventIndexes = false;
};

FileContents readFileContents(SQLiteDB& db) {
    FileContents contents;
    bool hasMeta = false;
    {
        Statement st = db.prepare(fileContentsSQL);
        stepToRow(db, st);
        const int64_t objects = sqlite3_column_int64(st.stmt(), 0);
        hasMeta = sqlite3_column_int64(st.stmt(), 1) != 0;
        contents.hasEventIndexes = sqlite3_column_int64(st.stmt(), 2) != 0;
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

UsageStore::UsageStore(std::string path) : path_(std::move(path)), db_(openInFolder(path_)) {
    db_.exec(connectionSetup);
    db_.exec(mapFileSQL);
    // Nothing is written before the file is known to be ours: a file of another program is left
    // exactly as it was, journal mode included.
    const FileContents contents = readFileContents(db_);
    requireOurs(contents, path_);
    db_.execWaiting(writeAheadLog);
    if (contents.kind != FileContents::Kind::current || !contents.hasEventIndexes) createOrRebuildSchema();
}

void UsageStore::createEventIndexesLocked() {
    db_.exec(
        "CREATE INDEX IF NOT EXISTS events_day ON events(day);"
        "CREATE INDEX IF NOT EXISTS events_file ON events(file_id);"
        "CREATE INDEX IF NOT EXISTS events_session ON events(session_id);"
        "CREATE INDEX IF NOT EXISTS events_ts ON events(ts);");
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
            db_.exec(dropTables);
            db_.exec(createTables);
            setMetaLocked("schema", schemaVersion);
        }
        createEventIndexesLocked();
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
