#include "TolvaneCore/base/SQLite.hpp"

#include <sqlite3.h>
#include <sys/statvfs.h>

#include <cerrno>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "TolvaneCore/base/Text.hpp"

namespace tolvane {

namespace {

/// Runs the text; on failure throws SQLite's message, " — " and the start of the text, unless
/// `retryable` accepts the result code, in which case the code is returned.
template <class Retryable>
int execOrThrow(sqlite3* handle, const std::string& sql, Retryable retryable) {
    char* message = nullptr;
    const int rc = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &message);
    if (rc == SQLITE_OK || retryable(rc)) {
        sqlite3_free(message);
        return rc;
    }
    const std::string text = message ? message : "exec failed";
    sqlite3_free(message);
    throw SQLiteError(text + " — " + Text::prefix(sql, 120));
}

/// The error number of the system call behind the connection's last failure; 0 when none is known.
/// SQLite keeps it for failed opens and reads or writes, but not for a full disk: that one is told
/// by the free space left beside the database.
int systemErrorOf(sqlite3* handle) {
    if (const int code = sqlite3_system_errno(handle); code != 0) return code;
    int code = 0;
    if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_LAST_ERRNO, &code) == SQLITE_OK && code != 0) return code;
    if ((sqlite3_errcode(handle) & 0xff) != SQLITE_FULL) return 0;
    const char* file = sqlite3_db_filename(handle, "main");
    struct statvfs disk {};
    if (file && *file && ::statvfs(file, &disk) == 0 && disk.f_bavail * disk.f_frsize < 65'536) return ENOSPC;
    return 0;
}

/// The last failure of a connection, with the system's reason when a system call failed.
std::string failureOf(sqlite3* handle) {
    if (!handle) return "open failed";
    std::string text = sqlite3_errmsg(handle);
    if (const int system = systemErrorOf(handle); system != 0) text += std::string(" (") + std::strerror(system) + ")";
    return text;
}

}  // namespace

SQLiteDB::SQLiteDB(const std::string& path, Mode mode) {
    sqlite3* db = nullptr;
    const int flags = mode == Mode::readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = "打开数据库失败：" + path + "：" + failureOf(db);
        if (db) sqlite3_close_v2(db);
        throw SQLiteError(message);
    }
    handle_ = db;
    sqlite3_busy_timeout(handle_, busyTimeoutMilliseconds);
}

SQLiteDB::~SQLiteDB() {
    if (handle_) sqlite3_close_v2(handle_);
}

void SQLiteDB::exec(const std::string& sql) {
    execOrThrow(handle_, sql, [](int) { return false; });
}

void SQLiteDB::execWaiting(const std::string& sql) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(busyTimeoutMilliseconds);
    const auto busy = [&deadline](int rc) {
        const int primary = rc & 0xff;
        return (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) && Clock::now() < deadline;
    };
    while (execOrThrow(handle_, sql, busy) != SQLITE_OK) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

Statement SQLiteDB::prepare(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(handle_, sql.c_str(), -1, &stmt, nullptr);
    if (rc != SQLITE_OK || stmt == nullptr) {
        if (stmt) sqlite3_finalize(stmt);
        std::string text = sqlite3_errmsg(handle_);
        throw SQLiteError(text + " — " + Text::prefix(sql, 160));
    }
    return Statement(stmt, handle_);
}

std::string SQLiteDB::lastFailure() const { return failureOf(handle_); }

Statement::~Statement() {
    if (stmt_) sqlite3_finalize(stmt_);
}

Statement& Statement::operator=(Statement&& o) noexcept {
    if (this != &o) {
        if (stmt_) sqlite3_finalize(stmt_);
        stmt_ = o.stmt_;
        db_ = o.db_;
        o.stmt_ = nullptr;
    }
    return *this;
}

void Statement::resetAndClear() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

void Statement::bindOne(int index, const SqlValue& value) {
    const auto& v = value.storage();
    if (std::holds_alternative<std::monostate>(v)) {
        sqlite3_bind_null(stmt_, index);
    } else if (auto i = std::get_if<int64_t>(&v)) {
        sqlite3_bind_int64(stmt_, index, *i);
    } else if (auto d = std::get_if<double>(&v)) {
        sqlite3_bind_double(stmt_, index, *d);
    } else if (auto s = std::get_if<std::string>(&v)) {
        sqlite3_bind_text(stmt_, index, s->c_str(), -1, SQLITE_TRANSIENT);
    } else if (auto b = std::get_if<bool>(&v)) {
        sqlite3_bind_int64(stmt_, index, *b ? 1 : 0);
    }
}

Statement& Statement::bind(std::initializer_list<SqlValue> values) {
    resetAndClear();
    int i = 1;
    for (const auto& v : values) bindOne(i++, v);
    return *this;
}

}  // namespace tolvane
