#include <sqlite3.h>

#include "TolvaneCore/platform/FileSystem.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"

namespace tolvane {

namespace {

constexpr const char* schemaVersion = "3";

constexpr const char* connectionSetup = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY;";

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

}  // namespace

UsageStore::UsageStore(std::string path) : path_(std::move(path)), db_(openInFolder(path_)) {
    db_.exec(connectionSetup);
    db_.exec("CREATE TABLE IF NOT EXISTS meta(k TEXT PRIMARY KEY, v TEXT)");
    if (metaLocked("schema") != schemaVersion) createOrRebuildSchema();
    createEventIndexesLocked();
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
    db_.exec(dropTables);
    db_.exec(createTables);
    setMetaLocked("schema", schemaVersion);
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
