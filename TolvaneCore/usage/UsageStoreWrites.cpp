#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <unordered_map>
#include <utility>

#include "TolvaneCore/base/FastTime.hpp"
#include "TolvaneCore/base/Text.hpp"
#include "TolvaneCore/base/TimeZone.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"

namespace tolvane {

namespace {

constexpr const char* filesUpsertSQL =
    "INSERT INTO files(path,agent,size,mtime,offset,state,error) VALUES(?,?,?,?,?,?,?) "
    "ON CONFLICT(path) DO UPDATE SET size=excluded.size, mtime=excluded.mtime, offset=excluded.offset, "
    "state=excluded.state, error=excluded.error";

/// The same with the read part's fingerprint beside the read position.
constexpr const char* filesUpsertFingerprintSQL =
    "INSERT INTO files(path,agent,size,mtime,offset,state,error,fingerprint) VALUES(?,?,?,?,?,?,?,?) "
    "ON CONFLICT(path) DO UPDATE SET size=excluded.size, mtime=excluded.mtime, offset=excluded.offset, "
    "state=excluded.state, error=excluded.error, fingerprint=excluded.fingerprint";

constexpr const char* fileIDSQL = "SELECT id FROM files WHERE path=?";

constexpr const char* deleteFileEventsSQL = "DELETE FROM events WHERE file_id=?";

constexpr const char* sessionsUpsertSQL =
    "INSERT INTO sessions(agent,sid,project,title,title_rank,account,parent,source) VALUES(?,?,?,?,?,?,?,?) "
    "ON CONFLICT(agent,sid) DO UPDATE SET "
    "project=COALESCE(excluded.project,project), account=COALESCE(excluded.account,account), "
    "parent=COALESCE(excluded.parent,parent), source=COALESCE(excluded.source,source), "
    "title=CASE WHEN excluded.title IS NOT NULL AND excluded.title_rank>=title_rank THEN excluded.title ELSE title END, "
    "title_rank=CASE WHEN excluded.title IS NOT NULL AND excluded.title_rank>=title_rank "
    "THEN excluded.title_rank ELSE title_rank END";

constexpr const char* bareSessionSQL = "INSERT OR IGNORE INTO sessions(agent,sid) VALUES(?,?)";

constexpr const char* sessionIDSQL = "SELECT id FROM sessions WHERE agent=? AND sid=?";

// The incoming copy of an event is "better" when it has more output, or as much output and a
// larger context. Every right-hand side of SET reads the stored row as it was before the update.
#define TOLVANE_BETTER                                                                          \
    "(excluded.output>output OR (excluded.output=output AND "                                   \
    "excluded.input+excluded.cache_read+excluded.cache_write>input+cache_read+cache_write))"
#define TOLVANE_TAKE_IF_BETTER(column) column "=CASE WHEN " TOLVANE_BETTER " THEN excluded." column " ELSE " column " END"
#define TOLVANE_TAKE_IF_EARLIER(column) column "=CASE WHEN excluded.ts<ts THEN excluded." column " ELSE " column " END"

constexpr const char* eventsUpsertSQL =
    "INSERT INTO events(agent,key,file_id,session_id,ts,day,model,input,output,cache_read,cache_write,"
    "cache_write_1h,reasoning) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?) "
    "ON CONFLICT(agent,key) DO UPDATE SET " TOLVANE_TAKE_IF_BETTER("input") "," TOLVANE_TAKE_IF_BETTER("output") ","
    TOLVANE_TAKE_IF_BETTER("cache_read") "," TOLVANE_TAKE_IF_BETTER("cache_write") ","
    TOLVANE_TAKE_IF_BETTER("cache_write_1h") "," TOLVANE_TAKE_IF_BETTER("reasoning") ","
    "model=CASE WHEN model='unknown' OR (" TOLVANE_BETTER " AND excluded.model<>'unknown') "
    "THEN excluded.model ELSE model END,"
    "ts=MIN(ts,excluded.ts)," TOLVANE_TAKE_IF_EARLIER("day") "," TOLVANE_TAKE_IF_EARLIER("session_id") ","
    TOLVANE_TAKE_IF_EARLIER("file_id");

#undef TOLVANE_TAKE_IF_EARLIER
#undef TOLVANE_TAKE_IF_BETTER
#undef TOLVANE_BETTER

/// The checkpoint interval of a first load, in pages: enough for several of its transactions,
/// bounded so that the log file stays a few tens of megabytes.
constexpr int bulkLoadAutocheckpoint = 16'384;

constexpr const char* quotaUpsertSQL =
    "INSERT INTO quota(agent,account,observed,json) VALUES(?,?,?,?) "
    "ON CONFLICT(agent,account) DO UPDATE SET observed=excluded.observed, json=excluded.json "
    "WHERE excluded.observed>=quota.observed";

constexpr const char* quotaReplaceSQL =
    "INSERT INTO quota(agent,account,observed,json) VALUES(?,?,?,?) "
    "ON CONFLICT(agent,account) DO UPDATE SET observed=excluded.observed, json=excluded.json";

/// Runs a statement that writes; throws with the connection's message. The statement is reset, so
/// it never stays active between calls.
void run(Statement& st) {
    const int rc = sqlite3_step(st.stmt());
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        const std::string message = sqlite3_errmsg(st.db());
        sqlite3_reset(st.stmt());
        throw SQLiteError(message);
    }
    sqlite3_reset(st.stmt());
}

/// The integer of the first column of the first row, none when there is no row; the statement is
/// reset afterwards.
std::optional<int64_t> firstInteger(Statement& st) {
    const int rc = sqlite3_step(st.stmt());
    if (rc == SQLITE_ROW) {
        const int64_t value = sqlite3_column_int64(st.stmt(), 0);
        sqlite3_reset(st.stmt());
        return value;
    }
    if (rc == SQLITE_DONE) {
        sqlite3_reset(st.stmt());
        return std::nullopt;
    }
    const std::string message = sqlite3_errmsg(st.db());
    sqlite3_reset(st.stmt());
    throw SQLiteError(message);
}

std::string columnText(sqlite3_stmt* st, int column) {
    const auto* text = sqlite3_column_text(st, column);
    if (!text) return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(st, column)));
}

std::optional<std::string> optionalText(sqlite3_stmt* st, int column) {
    if (sqlite3_column_type(st, column) == SQLITE_NULL) return std::nullopt;
    return columnText(st, column);
}

/// Binds text the way the wrapper does (up to an embedded NUL) without copying it; the text must
/// outlive the step.
void bindText(sqlite3_stmt* st, int index, const std::string& text) {
    sqlite3_bind_text(st, index, text.c_str(), -1, SQLITE_STATIC);
}

}  // namespace

/// The session ids looked up during one apply. The agent is the same for every event of one
/// result, so the session id alone is the key.
struct UsageStore::ApplyContext {
    std::unordered_map<std::string, int64_t> sessionIDs;
};

UsageStore::WriteStatements& UsageStore::writes() {
    if (!writes_) {
        writes_ = std::make_unique<WriteStatements>(WriteStatements{
            db_.prepare(fingerprints_ ? filesUpsertFingerprintSQL : filesUpsertSQL), db_.prepare(fileIDSQL), db_.prepare(deleteFileEventsSQL),
            db_.prepare(sessionsUpsertSQL), db_.prepare(bareSessionSQL), db_.prepare(sessionIDSQL),
            db_.prepare(eventsUpsertSQL), db_.prepare(quotaUpsertSQL)});
    }
    return *writes_;
}

int64_t UsageStore::sessionRowID(ApplyContext& context, Agent agent, const std::string& sid) {
    if (auto it = context.sessionIDs.find(sid); it != context.sessionIDs.end()) return it->second;
    WriteStatements& w = writes();
    w.bareSession.bind({rawValue(agent), sid});
    run(w.bareSession);
    w.sessionID.bind({rawValue(agent), sid});
    const auto id = firstInteger(w.sessionID);
    if (!id) throw SQLiteError("session row missing");
    context.sessionIDs.emplace(sid, *id);
    return *id;
}

int UsageStore::apply(const FileScanResult& result) {
    std::lock_guard lock(mutex_);
    try {
        db_.exec("BEGIN IMMEDIATE");
    } catch (const Error&) {
        noteWriteFailureLocked();
        return 0;
    }
    try {
        // a failing part is rolled back: nothing is committed
        const int stored = inFileSavepoint([&] {
            ApplyContext context;
            if (!applyLocked(result, context)) return 0;
            return result.events.size() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(result.events.size());
        });
        refreshRollupsLocked();
        db_.exec("COMMIT");
        return stored;
    } catch (const std::exception&) {
        noteWriteFailureLocked();
        try {
            db_.exec("ROLLBACK");
        } catch (const Error&) {
        }
        return 0;
    }
}

int UsageStore::inFileSavepoint(FunctionRef<int()> write) {
    db_.exec("SAVEPOINT file");
    try {
        const int stored = write();
        db_.exec("RELEASE file");
        return stored;
    } catch (const std::exception&) {
        noteWriteFailureLocked();
        if (writes_) sqlite3_clear_bindings(writes_->eventsUpsert.stmt());
    }
    // This file's part goes; the rest of the transaction stays. A failure here fails all of it.
    db_.exec("ROLLBACK TO file; RELEASE file");
    return 0;
}

UsageStore::Batch::~Batch() { commit(); }

uint32_t UsageStore::Batch::text(const std::string& value) {
    if (auto it = textIDs_.find(value); it != textIDs_.end()) return it->second;
    const auto id = static_cast<uint32_t>(texts_.size());
    texts_.push_back(value);  // a deque keeps the stored texts in place, and so the keys of the map
    textIDs_.emplace(texts_.back(), id);
    return id;
}

bool UsageStore::Batch::add(FileScanResult result) {
    if (!open()) {
        std::unique_lock lock(store_.mutex_);
        try {
            store_.db_.exec("BEGIN IMMEDIATE");
        } catch (const Error&) {
            store_.noteWriteFailureLocked();
            return false;
        }
        lock_ = std::move(lock);
    }
    try {
        // A result that replaces a stored file's events deletes them before its own are written, and
        // the events waiting from the files before it must meet the rows as they would one file
        // after another: they are written first.
        if (result.replaceExisting && waitingEvents() > 0 && store_.fileRowExists(result.task.path)) writeWaiting();
    } catch (const std::exception&) {
        store_.noteWriteFailureLocked();
        storeOneByOne();
        return add(std::move(result));  // nothing waits any more: this does not come back here
    }
    const size_t mark = rows_.size();
    try {
        store_.db_.exec("SAVEPOINT file");
    } catch (const Error&) {
        store_.noteWriteFailureLocked();
        return false;
    }
    std::optional<int64_t> fileRow;
    try {
        ApplyContext context;
        fileRow = store_.writeFileLocked(result);
        if (fileRow) {
            const int agent = rawValue(result.task.agent);
            const TimeZone zone = TimeZone::current();
            rows_.reserve(rows_.size() + result.events.size());
            for (const UsageEvent& e : result.events) {
                rows_.push_back({e.key, e.timestamp, e.tokens, *fileRow,
                                 store_.sessionRowID(context, result.task.agent, e.session), text(e.session),
                                 text(e.model), FastTime::dayKey(e.timestamp, zone), agent});
            }
            store_.writeQuotaLocked(result);
        }
        store_.db_.exec("RELEASE file");
    } catch (const std::exception&) {
        store_.noteWriteFailureLocked();
        rows_.resize(mark);
        try {
            store_.db_.exec("ROLLBACK TO file; RELEASE file");
        } catch (const Error&) {
            storeOneByOne();
        }
        return false;
    }
    // The events live on as rows; the rest is kept for storing the files again one by one.
    std::vector<UsageEvent>().swap(result.events);
    taken_.push_back({std::move(result), mark, rows_.size()});
    return fileRow.has_value();
}

bool UsageStore::Batch::commit() {
    if (!open()) return true;
    try {
        writeWaiting();
        store_.refreshRollupsLocked();
        store_.db_.exec("COMMIT");
    } catch (const std::exception&) {
        store_.noteWriteFailureLocked();
        return storeOneByOne();
    }
    clear();
    return true;
}

void UsageStore::Batch::clear() {
    taken_.clear();
    rows_.clear();
    written_ = 0;
    textIDs_.clear();
    texts_.clear();
    lock_.unlock();
}

void UsageStore::Batch::writeWaiting() {
    // In key order, equal keys in the order they were taken, so that every stored row merges its
    // copies as it would one file after another.
    std::vector<uint32_t> order(rows_.size() - written_);
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(written_ + i);
    std::stable_sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
        const Row& x = rows_[a];
        const Row& y = rows_[b];
        return x.agent != y.agent ? x.agent < y.agent : x.key < y.key;
    });
    try {
        for (const uint32_t i : order) {
            const Row& r = rows_[i];
            store_.writeEventLocked(r.agent, r.fileRow, r.sessionRow, r.key, r.timestamp, r.day, texts_[r.model],
                                    r.tokens);
        }
    } catch (const std::exception&) {
        sqlite3_clear_bindings(store_.writes().eventsUpsert.stmt());
        throw;
    }
    sqlite3_clear_bindings(store_.writes().eventsUpsert.stmt());  // drop the pointers into the texts
    written_ = rows_.size();
}

bool UsageStore::Batch::storeOneByOne() {
    try {
        store_.db_.exec("ROLLBACK");
    } catch (const Error&) {
    }
    bool committed = false;
    try {
        store_.db_.exec("BEGIN IMMEDIATE");
        try {
            for (const Taken& taken : taken_) {
                // The session rows of the rolled-back transaction are gone: their ids are looked up again.
                store_.inFileSavepoint([&] {
                    const FileScanResult& result = taken.result;
                    const auto fileRow = store_.writeFileLocked(result);
                    if (!fileRow) return 0;
                    ApplyContext context;
                    const int agent = rawValue(result.task.agent);
                    for (size_t i = taken.firstRow; i < taken.endRow; ++i) {
                        const Row& r = rows_[i];
                        store_.writeEventLocked(agent, *fileRow, store_.sessionRowID(context, result.task.agent, texts_[r.session]),
                                                r.key, r.timestamp, r.day, texts_[r.model], r.tokens);
                    }
                    sqlite3_clear_bindings(store_.writes().eventsUpsert.stmt());
                    store_.writeQuotaLocked(result);
                    return static_cast<int>(std::min<size_t>(taken.endRow - taken.firstRow, INT_MAX));
                });
            }
            store_.refreshRollupsLocked();
            store_.db_.exec("COMMIT");
            committed = true;
        } catch (const std::exception&) {
            store_.noteWriteFailureLocked();
            store_.db_.exec("ROLLBACK");
        }
    } catch (const std::exception&) {
        store_.noteWriteFailureLocked();
    }
    clear();
    return committed;
}

bool UsageStore::deferEventIndexes() {
    std::lock_guard lock(mutex_);
    try {
        db_.exec("BEGIN IMMEDIATE");
    } catch (const Error&) {
        noteWriteFailureLocked();
        return false;
    }
    try {
        Statement any = db_.prepare("SELECT 1 FROM events LIMIT 1");
        if (firstInteger(any)) {
            db_.exec("COMMIT");
            return false;
        }
        db_.exec(
            "DROP INDEX IF EXISTS events_day; DROP INDEX IF EXISTS events_file;"
            " DROP INDEX IF EXISTS events_session; DROP INDEX IF EXISTS events_ts;");
        // The summary tables are built with the indexes at the end, not kept up per event.
        db_.exec(clearRollupTablesSQL);
        forgetRollupsLocked();
        watchEventsLocked(false);
        db_.exec("COMMIT");
        bulkLoadSettingsLocked();
        return true;
    } catch (const std::exception&) {
        noteWriteFailureLocked();
        try {
            db_.exec("ROLLBACK");
        } catch (const Error&) {
        }
        return false;
    }
}

void UsageStore::buildEventIndexes() {
    std::lock_guard lock(mutex_);
    try {
        if (!watchingEvents_) watchEventsLocked(true);
        // Most runs find the file complete: that costs one look at the schema and takes no lock.
        if (!completeLocked()) {
            db_.execWaiting("BEGIN IMMEDIATE");
            try {
                createEventIndexesLocked();
                rebuildRollupsLocked();
                db_.exec("COMMIT");
            } catch (const std::exception&) {
                // The reason first: on a full disk SQLite may have ended the transaction itself, and a
                // rollback then fails with a text of its own ("no transaction is active").
                noteWriteFailureLocked();
                if (!sqlite3_get_autocommit(db_.handle())) db_.exec("ROLLBACK");
                throw;
            }
        }
    } catch (const std::exception&) {
        // The next run creates the missing ones.
        noteWriteFailureLocked();
    }
    restoreSettingsLocked();
}

void UsageStore::bulkLoadSettingsLocked() {
    if (savedAutocheckpoint_) return;
    try {
        Statement checkpoint = db_.prepare("PRAGMA wal_autocheckpoint");
        const int64_t saved = firstInteger(checkpoint).value_or(1000);
        // The write-ahead log is copied into the database once at the end of the load instead of
        // after nearly every one of its transactions. Only how often it is copied changes: every
        // commit is as durable as before.
        db_.exec("PRAGMA wal_autocheckpoint=" + std::to_string(bulkLoadAutocheckpoint));
        savedAutocheckpoint_ = saved;
        // The load reads through the connection's page cache instead of the memory map: a writer
        // visits each page of the growing file a few times, and every page it touched through the
        // map would stay part of the process for the rest of the load, tens of megabytes on a
        // large first index.
        db_.exec("PRAGMA mmap_size=0");
    } catch (const Error&) {
    }
}

void UsageStore::restoreSettingsLocked() {
    if (!savedAutocheckpoint_) return;
    try {
        db_.exec("PRAGMA wal_autocheckpoint=" + std::to_string(*savedAutocheckpoint_));
        // The log of the whole load goes into the database now, and the log file back to nothing.
        db_.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (const Error&) {
    }
    try {
        db_.exec(mapFileSQL);
    } catch (const Error&) {
    }
    savedAutocheckpoint_.reset();
}

void UsageStore::noteWriteFailureLocked() {
    if (!writeFailure_) writeFailure_ = "无法写入索引库 " + path_ + "：" + db_.lastFailure();
}

std::optional<std::string> UsageStore::takeWriteFailure() {
    std::lock_guard lock(mutex_);
    return std::exchange(writeFailure_, std::nullopt);
}

void UsageStore::setPageLimit(int64_t pages) {
    std::lock_guard lock(mutex_);
    try {
        Statement st = db_.prepare("PRAGMA max_page_count=" + std::to_string(pages));
        firstInteger(st);
    } catch (const Error&) {
    }
}

bool UsageStore::fileRowExists(const std::string& path) {
    WriteStatements& w = writes();
    w.fileID.bind({path});
    return firstInteger(w.fileID).has_value();
}

std::optional<int64_t> UsageStore::writeFileLocked(const FileScanResult& result) {
    WriteStatements& w = writes();
    const FileTask& task = result.task;
    const int agent = rawValue(task.agent);

    // A file without a row has no events yet: there is nothing to replace.
    const bool knownFile = fileRowExists(task.path);
    if (fingerprints_) {
        w.filesUpsert.bind(
            {task.path, agent, task.size, task.mtime, result.newOffset, result.state, result.error, result.fingerprint});
    } else {
        w.filesUpsert.bind({task.path, agent, task.size, task.mtime, result.newOffset, result.state, result.error});
    }
    run(w.filesUpsert);
    w.fileID.bind({task.path});
    const auto fileRow = firstInteger(w.fileID);
    if (!fileRow) return std::nullopt;

    if (result.replaceExisting && knownFile) {
        w.deleteFileEvents.bind({*fileRow});
        run(w.deleteFileEvents);
    }

    for (const auto& [key, patch] : result.sessions) {
        const int64_t rank = patch.title ? patch.titleRank : -1;
        w.sessionsUpsert.bind({agent, patch.sid, patch.project, patch.title, rank, patch.account, patch.parent, patch.source});
        run(w.sessionsUpsert);
    }
    return fileRow;
}

void UsageStore::writeEventLocked(int agent, int64_t fileRow, int64_t sessionRow, int64_t key, double timestamp,
                                  int day, const std::string& model, const Tokens& tokens) {
    Statement& statement = writes().eventsUpsert;
    sqlite3_stmt* ev = statement.stmt();
    sqlite3_reset(ev);
    sqlite3_bind_int(ev, 1, agent);
    sqlite3_bind_int64(ev, 2, key);
    sqlite3_bind_int64(ev, 3, fileRow);
    sqlite3_bind_int64(ev, 4, sessionRow);
    sqlite3_bind_double(ev, 5, timestamp);
    sqlite3_bind_int(ev, 6, day);
    bindText(ev, 7, model);
    sqlite3_bind_int64(ev, 8, tokens.input);
    sqlite3_bind_int64(ev, 9, tokens.output);
    sqlite3_bind_int64(ev, 10, tokens.cacheRead);
    sqlite3_bind_int64(ev, 11, tokens.cacheWrite);
    sqlite3_bind_int64(ev, 12, tokens.cacheWrite1h);
    sqlite3_bind_int64(ev, 13, tokens.reasoning);
    run(statement);
}

void UsageStore::writeQuotaLocked(const FileScanResult& result) {
    if (!result.quota || result.quota->account.empty()) return;
    if (auto json = result.quota->toJSONText()) {
        WriteStatements& w = writes();
        const QuotaSnapshot& q = *result.quota;
        w.quotaUpsert.bind({rawValue(q.agent), q.account, q.observedAt, *json});
        run(w.quotaUpsert);
    }
}

bool UsageStore::applyLocked(const FileScanResult& result, ApplyContext& context) {
    const auto fileRow = writeFileLocked(result);
    if (!fileRow) return false;
    const int agent = rawValue(result.task.agent);
    const TimeZone zone = TimeZone::current();
    for (const UsageEvent& e : result.events) {
        const int64_t sessionRow = sessionRowID(context, result.task.agent, e.session);
        writeEventLocked(agent, *fileRow, sessionRow, e.key, e.timestamp, FastTime::dayKey(e.timestamp, zone), e.model,
                         e.tokens);
    }
    sqlite3_clear_bindings(writes().eventsUpsert.stmt());  // drop the pointers into this result's texts
    writeQuotaLocked(result);
    return true;
}

void UsageStore::inWriteTransactionLocked(FunctionRef<void()> write) {
    try {
        db_.exec("BEGIN IMMEDIATE");
    } catch (const Error&) {
        noteWriteFailureLocked();
        return;
    }
    try {
        write();
        db_.exec("COMMIT");
    } catch (const std::exception&) {
        noteWriteFailureLocked();  // before the rollback, which takes the connection's error with it
        try {
            if (!sqlite3_get_autocommit(db_.handle())) db_.exec("ROLLBACK");
        } catch (const Error&) {
        }
    }
}

void UsageStore::setTitles(Agent agent, const std::map<std::string, std::string>& titles, int64_t rank) {
    std::lock_guard lock(mutex_);
    inWriteTransactionLocked([&] {
        Statement st = db_.prepare("UPDATE sessions SET title=?, title_rank=? WHERE agent=? AND sid=? AND title_rank<=?");
        for (const auto& [sid, title] : titles) {
            if (title.empty()) continue;
            st.bind({Text::titleLine(title, 72), rank, rawValue(agent), sid, rank});
            run(st);
        }
    });
}

void UsageStore::saveQuota(const QuotaSnapshot& snapshot) {
    std::lock_guard lock(mutex_);
    const auto json = snapshot.toJSONText();
    if (!json) return;
    try {
        Statement st = db_.prepare(quotaReplaceSQL);
        st.bind({rawValue(snapshot.agent), snapshot.account, snapshot.observedAt, *json});
        run(st);
    } catch (const Error&) {
        noteWriteFailureLocked();
    }
}

void UsageStore::reset() {
    std::lock_guard lock(mutex_);
    // All or nothing: events gone while their files rows stayed would make every later scan skip every log.
    try {
        db_.exec("BEGIN IMMEDIATE");
        // Without the summaries' trigger, the events go at once instead of row by row.
        const bool watching = watchingEvents_;
        try {
            if (watching) watchEventsLocked(false);
            db_.exec("DELETE FROM events; DELETE FROM sessions; DELETE FROM files; DELETE FROM quota;"
                     " DELETE FROM temp.rollup_dirty;");
            db_.exec(clearRollupTablesSQL);
            if (watching) watchEventsLocked(true);
            db_.exec("COMMIT");
        } catch (const Error&) {
            noteWriteFailureLocked();
            db_.exec("ROLLBACK");
            if (watching) watchEventsLocked(true);  // the rollback brought the trigger back; so does this
        }
    } catch (const Error&) {
        noteWriteFailureLocked();
    }
    try {
        db_.exec("VACUUM");
    } catch (const Error&) {
        // The ledger is whole; only its file stays as large as it was.
    }
}

std::map<std::string, UsageStore::FileRecord> UsageStore::knownFiles() {
    std::lock_guard lock(mutex_);
    std::map<std::string, FileRecord> files;
    try {
        Statement st = db_.prepare(fingerprints_ ? "SELECT path,id,size,mtime,offset,state,fingerprint FROM files"
                                                 : "SELECT path,id,size,mtime,offset,state FROM files");
        sqlite3_stmt* s = st.stmt();
        while (sqlite3_step(s) == SQLITE_ROW) {
            FileRecord r;
            r.id = sqlite3_column_int64(s, 1);
            r.size = sqlite3_column_int64(s, 2);
            r.mtime = sqlite3_column_double(s, 3);
            r.offset = sqlite3_column_int64(s, 4);
            r.state = optionalText(s, 5);
            if (fingerprints_ && sqlite3_column_type(s, 6) != SQLITE_NULL) r.fingerprint = sqlite3_column_int64(s, 6);
            files.insert_or_assign(columnText(s, 0), std::move(r));
        }
    } catch (const Error&) {
    }
    return files;
}

void UsageStore::setFingerprints(const std::vector<std::pair<std::string, int64_t>>& fingerprints) {
    std::lock_guard lock(mutex_);
    if (!fingerprints_ || fingerprints.empty()) return;
    inWriteTransactionLocked([&] {
        Statement st = db_.prepare("UPDATE files SET fingerprint=? WHERE path=?");
        for (const auto& [path, fingerprint] : fingerprints) {
            st.bind({fingerprint, path});
            run(st);
        }
    });
}

void UsageStore::renameFiles(const std::vector<std::pair<std::string, std::string>>& renames) {
    std::lock_guard lock(mutex_);
    if (renames.empty()) return;
    inWriteTransactionLocked([&] {
        Statement rowOf = db_.prepare("SELECT id, mtime, offset FROM files WHERE path=?");
        Statement rename = db_.prepare("UPDATE files SET path=? WHERE id=?");
        // The row that stays takes the read position of the other one when that file was seen changed later.
        Statement takePosition = db_.prepare(
            "UPDATE files SET (size,mtime,offset,state,error) = (SELECT size,mtime,offset,state,error FROM files"
            " WHERE id=?1) WHERE id=?2");
        Statement takeFingerprint =
            db_.prepare(fingerprints_ ? "UPDATE files SET fingerprint=(SELECT fingerprint FROM files WHERE id=?1) WHERE id=?2"
                                      : "SELECT ?1, ?2");
        Statement moveEvents = db_.prepare("UPDATE events SET file_id=? WHERE file_id=?");
        Statement drop = db_.prepare("DELETE FROM files WHERE id=?");
        struct Row {
            int64_t id;
            double mtime;
            int64_t offset;
        };
        const auto find = [&](const std::string& path) -> std::optional<Row> {
            rowOf.bind({path});
            sqlite3_stmt* s = rowOf.stmt();
            const int rc = sqlite3_step(s);
            std::optional<Row> row;
            if (rc == SQLITE_ROW) row = Row{sqlite3_column_int64(s, 0), sqlite3_column_double(s, 1), sqlite3_column_int64(s, 2)};
            const std::string message = sqlite3_errmsg(db_.handle());
            sqlite3_reset(s);
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw SQLiteError(message);
            return row;
        };
        for (const auto& [from, to] : renames) {
            if (from == to) continue;
            const auto old = find(from);
            if (!old) continue;
            const auto kept = find(to);
            if (!kept) {
                rename.bind({to, old->id});
                run(rename);
                continue;
            }
            if (std::pair(old->mtime, old->offset) > std::pair(kept->mtime, kept->offset)) {
                takePosition.bind({old->id, kept->id});
                run(takePosition);
                takeFingerprint.bind({old->id, kept->id});
                run(takeFingerprint);
            }
            moveEvents.bind({kept->id, old->id});
            run(moveEvents);
            drop.bind({old->id});
            run(drop);
        }
        refreshRollupsLocked();
    });
}

std::map<std::string, std::string> UsageStore::codexParents() {
    std::lock_guard lock(mutex_);
    std::map<std::string, std::string> parents;
    try {
        Statement st = db_.prepare("SELECT sid,parent FROM sessions WHERE agent=? AND parent IS NOT NULL");
        st.bind({rawValue(Agent::codex)});
        sqlite3_stmt* s = st.stmt();
        while (sqlite3_step(s) == SQLITE_ROW) parents.insert_or_assign(columnText(s, 0), columnText(s, 1));
    } catch (const Error&) {
    }
    return parents;
}

}  // namespace tolvane
