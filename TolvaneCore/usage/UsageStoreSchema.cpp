#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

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
/// Temporary storage stays where SQLite puts it by default: held in memory, the statement journal of
/// every event written inside a file's savepoint (the summary tables' trigger makes each event's write
/// keep one) was cut back by walking it from its start, which made a large file's write quadratic.
constexpr const char* connectionSetup = "PRAGMA synchronous=NORMAL;";

constexpr const char* writeAheadLog = "PRAGMA journal_mode=WAL";

/// Beside the database: the lock file that an index run holds for its whole run.
constexpr const char* indexingLockSuffix = "-indexing";

constexpr const char* createMeta = "CREATE TABLE IF NOT EXISTS meta(k TEXT PRIMARY KEY, v TEXT)";

/// Every table of the ledger, `meta` first. This list alone says which tables are ours: a file with
/// any other table, view or trigger, or an index on another table, belongs to someone else; a
/// rebuild drops all of them but `meta`.
constexpr std::array ourTables = {"meta", "files", "sessions", "events", "quota", "rollup_day", "rollup_session",
                                   "rollup_session_total"};

/// The event indexes; a first index drops them and builds them at its end. (Day ranges are read from
/// the summary tables, and from the events through their time: a day lies within two days of its UTC
/// date in every zone, so no index of days is kept.)
constexpr std::array eventIndexes = {"events_file", "events_session", "events_ts"};

/// The event indexes whose columns changed over time, and how many they have now: one of another width
/// is of an earlier layout and is built again.
constexpr std::array<std::pair<const char*, int>, 2> indexWidths = {{{"events_ts", 6}, {"events_session", 2}}};

/// The summary tables (also in `ourTables`).
constexpr std::array summaryTables = {"rollup_day", "rollup_session", "rollup_session_total"};

/// Schema tags of earlier versions of the ledger: a file that carries one is rebuilt empty.
constexpr std::array<std::string_view, 0> earlierSchemas = {};

/// The names as an SQL list: 'a','b',...
template <size_t N>
std::string quotedList(const std::array<const char*, N>& names) {
    std::string list;
    for (const char* name : names) list += std::string(list.empty() ? "'" : ",'") + name + "'";
    return list;
}

/// What an opened file holds: the number of its own tables, views, indexes and triggers, whether it
/// has a `meta` table with the columns k and v, whether it is complete (all the event indexes, the
/// time and session indexes of their current columns, the three summary tables, and no index of an
/// older layout), and the number of objects that are not ours.
/// " AND" the width of each index of `indexWidths` is its current one, as SQL.
std::string widthsAsIndexed() {
    std::string sql;
    for (const auto& [index, width] : indexWidths)
        sql += std::string(" AND (SELECT count(*) FROM pragma_index_info('") + index + "'))=" + std::to_string(width);
    return sql;
}

std::string fileContentsSQL() {
    const std::string own = "name NOT LIKE 'sqlite\\_%' ESCAPE '\\'";
    const std::string tables = quotedList(ourTables);
    return "SELECT (SELECT count(*) FROM sqlite_master WHERE " + own + "),"
           " (SELECT count(*) FROM sqlite_master WHERE type='table' AND name='meta')"
           " AND (SELECT count(*) FROM pragma_table_info('meta') WHERE name IN ('k','v'))=2,"
           " (SELECT count(*) FROM sqlite_master WHERE type='index' AND name IN (" + quotedList(eventIndexes) + "))=" +
           std::to_string(eventIndexes.size()) +
           widthsAsIndexed() +
           " AND (SELECT count(*) FROM sqlite_master WHERE name IN (" + quotedList(summaryTables) + "))=" +
           std::to_string(summaryTables.size()) +
           " AND NOT EXISTS (SELECT 1 FROM sqlite_master WHERE name='events_day'),"
           " (SELECT count(*) FROM sqlite_master WHERE " + own + " AND (type='index' AND tbl_name NOT IN (" + tables +
           ") OR type<>'index' AND name NOT IN (" + tables + ")))";
}

std::string dropTablesSQL() {
    std::string sql;
    for (const char* table : ourTables) {
        if (std::string_view(table) != "meta") sql += std::string("DROP TABLE IF EXISTS ") + table + ";";
    }
    return sql;
}

constexpr const char* createTables =
    "CREATE TABLE files(id INTEGER PRIMARY KEY, path TEXT UNIQUE NOT NULL, agent INTEGER NOT NULL,"
    " size INTEGER NOT NULL, mtime REAL NOT NULL, offset INTEGER NOT NULL, state TEXT, error TEXT,"
    " fingerprint INTEGER);"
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


/// The one row of a statement; throws the connection's message when there is none.
void stepToRow(SQLiteDB& db, Statement& st) {
    if (sqlite3_step(st.stmt()) != SQLITE_ROW) throw SQLiteError(sqlite3_errmsg(db.handle()));
}

/// Whose file an opened database is. Only a file without any table, view, index or trigger (also a
/// new or zero-length one) and a file of our tables alone whose `meta` carries our schema tag (or an
/// earlier one) may be built or rebuilt: anything else belongs to someone else and stays untouched.
struct FileContents {
    enum class Kind { empty, current, otherSchema, foreign } kind = Kind::foreign;
    bool complete = false;  ///< see fileContentsSQL
};

FileContents readFileContents(SQLiteDB& db) {
    FileContents contents;
    bool hasMeta = false;
    {
        static const std::string sql = fileContentsSQL();
        Statement st = db.prepare(sql);
        stepToRow(db, st);
        const int64_t objects = sqlite3_column_int64(st.stmt(), 0);
        hasMeta = sqlite3_column_int64(st.stmt(), 1) != 0;
        contents.complete = sqlite3_column_int64(st.stmt(), 2) != 0;
        const int64_t strangers = sqlite3_column_int64(st.stmt(), 3);
        if (objects == 0) {
            contents.kind = FileContents::Kind::empty;
            return contents;
        }
        if (strangers != 0) return contents;
    }
    if (!hasMeta) return contents;
    Statement st = db.prepare("SELECT v FROM meta WHERE k='schema' AND typeof(v)='text'");
    const int rc = sqlite3_step(st.stmt());
    if (rc == SQLITE_ROW) {
        const std::string_view tag(reinterpret_cast<const char*>(sqlite3_column_text(st.stmt(), 0)),
                                   static_cast<size_t>(sqlite3_column_bytes(st.stmt(), 0)));
        if (tag == schemaVersion) {
            contents.kind = FileContents::Kind::current;
        } else if (std::find(earlierSchemas.begin(), earlierSchemas.end(), tag) != earlierSchemas.end()) {
            contents.kind = FileContents::Kind::otherSchema;
        }
    } else if (rc != SQLITE_DONE) {
        throw SQLiteError(sqlite3_errmsg(db.handle()));
    }
    return contents;
}

/// The refusal of a file of another program: its text stands as it is.
class NotOurs : public SQLiteError {
public:
    using SQLiteError::SQLiteError;
};

/// A failure to build the schema, carrying the connection's reason as it was before the rollback.
class SchemaFailure : public SQLiteError {
public:
    using SQLiteError::SQLiteError;
};

std::string refusal(const std::string& path) {
    return "不是 " + std::string(Brand::name) + " 的索引库，未作任何改动：" + path;
}

/// Refuses a database of another program, naming it.
void requireOurs(const FileContents& contents, const std::string& path) {
    if (contents.kind != FileContents::Kind::foreign) return;
    throw NotOurs(refusal(path));
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

/// Whether a result code says that the file's content is damaged (cut short, malformed, no database).
bool damageCode(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool damaged(const SQLiteDB& db) { return db.handle() && damageCode(sqlite3_extended_errcode(db.handle())); }

/// Removes, when it goes out of scope, the write-ahead log and shared-memory files that a read-only
/// look at a file opened beside it (those that were there before stay).
class SideFilesOfALook {
public:
    explicit SideFilesOfALook(const std::string& path) : files_{path + "-wal", path + "-shm"} {
        for (size_t i = 0; i < files_.size(); ++i) existed_[i] = exists(files_[i]);
    }
    ~SideFilesOfALook() {
        for (size_t i = 0; i < files_.size(); ++i) {
            if (!existed_[i]) ::unlink(files_[i].c_str());
        }
    }
    SideFilesOfALook(const SideFilesOfALook&) = delete;
    SideFilesOfALook& operator=(const SideFilesOfALook&) = delete;

private:
    std::array<std::string, 2> files_;
    std::array<bool, 2> existed_{};
};

/// Whether the file begins with SQLite's header: its first page can then be looked at.
bool hasSQLiteHeader(const std::string& path) {
    static constexpr char magic[] = "SQLite format 3";  // with its NUL: 16 bytes
    char head[100];
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const ssize_t n = regular ? ::pread(fd, head, sizeof head, 0) : -1;
    ::close(fd);
    return n == static_cast<ssize_t>(sizeof head) && std::memcmp(head, magic, sizeof magic) == 0;
}

/// Whether the first page of a damaged file is a ledger's: the schema that page 1 holds lists our
/// tables alone, with `meta`, and meta's schema tag is ours, or lies on a page that is lost. SQLite is
/// told to read the schema of a file shorter than its header says (writable_schema lifts that check;
/// the connection is read-only, so nothing is written).
bool firstPageIsOurs(const std::string& path) {
    try {
        SQLiteDB db(path, SQLiteDB::Mode::readOnly);
        db.exec("PRAGMA writable_schema=ON");
        static const std::string sql = fileContentsSQL();
        Statement st = db.prepare(sql);
        stepToRow(db, st);
        const int64_t objects = sqlite3_column_int64(st.stmt(), 0);
        const bool hasMeta = sqlite3_column_int64(st.stmt(), 1) != 0;
        const int64_t strangers = sqlite3_column_int64(st.stmt(), 3);
        if (objects == 0 || !hasMeta || strangers != 0) return false;
        Statement tag = db.prepare("SELECT v FROM meta WHERE k='schema' AND typeof(v)='text'");
        const int rc = sqlite3_step(tag.stmt());
        if (rc == SQLITE_ROW) {
            const std::string_view text(reinterpret_cast<const char*>(sqlite3_column_text(tag.stmt(), 0)),
                                        static_cast<size_t>(sqlite3_column_bytes(tag.stmt(), 0)));
            return text == schemaVersion ||
                   std::find(earlierSchemas.begin(), earlierSchemas.end(), text) != earlierSchemas.end();
        }
        return rc != SQLITE_DONE && damaged(db);
    } catch (const SQLiteError&) {
        return false;
    }
}

/// Refuses, with read access, a file that is not ours. A read-only connection cannot remove the
/// write-ahead log and shared-memory files that it opened beside a file in that mode, so the check
/// runs on a connection of its own, and what it left beside a file of someone else goes again.
void requireOursForReading(const std::string& path) {
    const std::array<std::string, 2> sideFiles = {path + "-wal", path + "-shm"};
    const std::array<bool, 2> existed = {exists(sideFiles[0]), exists(sideFiles[1])};
    try {
        std::string damage;
        {
            SQLiteDB db(path, SQLiteDB::Mode::readOnly);
            try {
                requireOurs(readFileContents(db), path);
                return;
            } catch (const NotOurs&) {
                throw;
            } catch (const SQLiteError&) {
                if (!damaged(db)) throw SQLiteError("无法打开索引库 " + path + "：" + db.lastFailure());
                damage = db.lastFailure();
            }
        }  // the connection is closed before the file is looked at again
        if (UsageStore::examine(path) == LedgerDamage::ours) throw DamagedLedger(path, damage);
        throw SQLiteError("无法打开索引库 " + path + "：" + damage);
    } catch (const NotOurs&) {
        // the connection is closed: its side files go
    }
    for (size_t i = 0; i < sideFiles.size(); ++i) {
        if (!existed[i]) ::unlink(sideFiles[i].c_str());
    }
    throw NotOurs(refusal(path));
}

/// With write access: creates the folder that holds the database (not for a bare file name), then
/// opens it. With read access: opens an existing file of ours read-only.
SQLiteDB openConnection(const std::string& path, StoreAccess access) {
    if (access == StoreAccess::read) {
        requireOursForReading(path);
        return SQLiteDB(path, SQLiteDB::Mode::readOnly);
    }
    FileSystem::createFolders(FileSystem::parentFolder(path));
    return SQLiteDB(path);
}

/// The stop condition of the queries of this thread (see UsageStore::StopWhen).
thread_local const std::function<bool()>* currentStop = nullptr;

/// Asked every few thousand steps of a statement: non-zero ends it as interrupted.
int stopRequested(void*) { return currentStop && (*currentStop)() ? 1 : 0; }

}  // namespace

UsageStore::StopWhen::StopWhen(std::function<bool()> stop) : stop_(std::move(stop)), outer_(currentStop) {
    currentStop = &stop_;
}

UsageStore::StopWhen::~StopWhen() { currentStop = outer_; }

UsageStore::UsageStore(std::string path, StoreAccess access) : UsageStore(std::move(path), access, Repair::onOpen) {}

UsageStore::UsageStore(std::string path, StoreAccess access, Repair repair)
    : path_(std::move(path)), access_(access), db_(openConnection(path_, access_)) {
    try {
        db_.exec(connectionSetup);
        db_.exec(mapFileSQL);
        sqlite3_progress_handler(db_.handle(), 4000, stopRequested, nullptr);
        // Nothing is written before the file is known to be ours: a file of another program is left
        // exactly as it was, journal mode included.
        const FileContents contents = readFileContents(db_);
        requireOurs(contents, path_);
        if (access_ == StoreAccess::write) {
            prepareForWriting(contents.kind == FileContents::Kind::current, contents.complete, repair);
        }
    } catch (const NotOurs&) {
        throw;
    } catch (const DamagedLedger&) {
        throw;
    } catch (const SQLiteError& e) {
        if (damaged(db_)) {
            const std::string reason = db_.lastFailure();
            if (examine(path_) == LedgerDamage::ours) throw DamagedLedger(path_, reason);
        }
        // The file and the reason, not the statement.
        const auto* known = dynamic_cast<const SchemaFailure*>(&e);
        throw SQLiteError("无法打开索引库 " + path_ + "：" + (known ? std::string(known->what()) : db_.lastFailure()));
    }
}

void UsageStore::prepareForWriting(bool current, bool complete, Repair repair) {
    db_.execWaiting(writeAheadLog);
    rollupTiers_ = PriceCatalog().tierThresholds();
    [&] {
        if (!current) {
            createOrRebuildSchema();
            return;
        }
        if (auto kept = metaLocked(rollupTiersKey)) {
            rollupTiers_ = tiersFromText(*kept);
            if (complete) return;
        }
        if (repair == Repair::later) {
            repairPending_ = true;
            return;
        }
        // A first index that was cut short left its events without their indexes. The run that indexes
        // the file now builds them itself at its end; this open must neither wait for it nor build them
        // under it.
        const FileLock nobodyIndexing(path_ + indexingLockSuffix, FileLock::Wait::no);
        if (!nobodyIndexing.held() && nobodyIndexing.usable()) return;
        try {
            createOrRebuildSchema();
        } catch (const SQLiteError&) {
            // A file that cannot be written is still read: the queries go without the indexes.
        }
    }();
    watchEventsLocked(true);  // the events table exists from here on
    addFingerprintColumnLocked();
}

void UsageStore::addFingerprintColumnLocked() {
    const auto hasColumn = [this] {
        Statement st = db_.prepare("SELECT count(*) FROM pragma_table_info('files') WHERE name='fingerprint'");
        stepToRow(db_, st);
        return sqlite3_column_int64(st.stmt(), 0) != 0;
    };
    try {
        fingerprints_ = hasColumn();
        if (fingerprints_) return;
        // A ledger written before fingerprints were kept: the column comes at no cost to its rows
        // (they read as NULL), and the next index run fills it in.
        db_.execWaiting("ALTER TABLE files ADD COLUMN fingerprint INTEGER");
        fingerprints_ = true;
    } catch (const Error&) {
        // Read-only or held by another writer for too long: rows are written without it, and a grown
        // log without a fingerprint is read again from its start.
    }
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
        // the next open or index run tries again
    }
}

LedgerDamage UsageStore::examine(const std::string& path) {
    if (!exists(path)) return LedgerDamage::none;
    const SideFilesOfALook look(path);
    try {
        SQLiteDB db(path, SQLiteDB::Mode::readOnly);
        try {
            readFileContents(db);
            return LedgerDamage::none;
        } catch (const SQLiteError&) {
            if (!damaged(db)) return LedgerDamage::none;  // busy, unreadable...: nothing says it is damaged
        }
    } catch (const SQLiteError&) {
        return LedgerDamage::none;
    }
    return hasSQLiteHeader(path) && firstPageIsOurs(path) ? LedgerDamage::ours : LedgerDamage::unknown;
}

std::string UsageStore::indexingLockPath(const std::string& path) { return path + indexingLockSuffix; }

FileLock UsageStore::lockForIndexing() const {
    if (path_.empty() || path_ == ":memory:") return FileLock();
    return FileLock(path_ + indexingLockSuffix, FileLock::Wait::yes);
}

void UsageStore::createEventIndexesLocked() {
    // The time index also holds the four counters of a token total and the session, so the alerts'
    // history of two weeks and the last day's calls are read from it alone; the session index holds the
    // day, so a session's changed days are summed again without reading its other days. One of an
    // older layout is built again.
    const auto columnCount = [this](const std::string& index) {
        Statement columns = db_.prepare("SELECT count(*) FROM pragma_index_info('" + index + "')");
        stepToRow(db_, columns);
        return sqlite3_column_int64(columns.stmt(), 0);
    };  // the statement ends before an index is dropped: a running one would lock the schema
    for (const auto& [index, width] : indexWidths) {
        const int64_t count = columnCount(index);
        if (count != 0 && count != width) db_.exec(std::string("DROP INDEX ") + index);
    }
    db_.exec(
        "DROP INDEX IF EXISTS events_day;"
        "CREATE INDEX IF NOT EXISTS events_file ON events(file_id);"
        "CREATE INDEX IF NOT EXISTS events_session ON events(session_id, day);"
        "CREATE INDEX IF NOT EXISTS events_ts ON events(ts, input, output, cache_read, cache_write, session_id);");
    db_.exec(createRollupTablesSQL);
}

bool UsageStore::completeLocked() { return readFileContents(db_).complete && metaLocked(rollupTiersKey).has_value(); }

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
            db_.exec(dropTablesSQL());
            db_.exec(createTables);
            setMetaLocked("schema", schemaVersion);
        }
        createEventIndexesLocked();
        rebuildRollupsLocked();  // only an incomplete file comes here
        db_.exec("COMMIT");
    } catch (const NotOurs&) {
        try {
            db_.exec("ROLLBACK");
        } catch (const Error&) {
        }
        throw;
    } catch (const Error&) {
        // The reason, before the rollback takes the connection's word for it.
        const std::string reason = db_.lastFailure();
        try {
            db_.exec("ROLLBACK");
        } catch (const Error&) {
        }
        throw SchemaFailure(reason);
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
        noteWriteFailureLocked();
    }
}

}  // namespace tolvane
