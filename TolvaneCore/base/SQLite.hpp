#pragma once
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "TolvaneCore/base/Error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace tolvane {

/// A failure of open, exec or prepare (also reused by the price catalogue).
class SQLiteError : public Error {
public:
    using Error::Error;
};

/// One value to bind. Integers of every width bind as int64; text stops at an embedded NUL.
class SqlValue {
public:
    using Storage = std::variant<std::monostate, int64_t, double, std::string, bool>;
    SqlValue() = default;
    SqlValue(std::nullopt_t) {}
    SqlValue(std::monostate) {}
    SqlValue(bool b) : v_(b) {}
    SqlValue(int i) : v_(int64_t{i}) {}
    SqlValue(long i) : v_(int64_t{i}) {}
    SqlValue(long long i) : v_(static_cast<int64_t>(i)) {}
    SqlValue(unsigned u) : v_(int64_t{u}) {}
    SqlValue(unsigned long u) : v_(static_cast<int64_t>(u)) {}
    SqlValue(double d) : v_(d) {}
    SqlValue(std::string s) : v_(std::move(s)) {}
    SqlValue(std::string_view s) : v_(std::string(s)) {}
    SqlValue(const char* s) : v_(std::string(s)) {}
    template <class T>
    SqlValue(const std::optional<T>& o) {
        if (o) *this = SqlValue(*o);
    }
    const Storage& storage() const { return v_; }

private:
    Storage v_;
};

/// A prepared statement. It holds only the raw connection handle; the connection's deferred close keeps
/// that handle valid while the statement lives.
class Statement final {
public:
    Statement(sqlite3_stmt* stmt, sqlite3* db) : stmt_(stmt), db_(db) {}
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& o) noexcept : stmt_(o.stmt_), db_(o.db_) { o.stmt_ = nullptr; }
    Statement& operator=(Statement&& o) noexcept;

    sqlite3_stmt* stmt() const { return stmt_; }
    sqlite3* db() const { return db_; }

    /// Resets the statement, clears every binding, then binds value i to parameter i + 1.
    Statement& bind(std::initializer_list<SqlValue> values);
    template <class Range>
    Statement& bindRange(const Range& values) {
        resetAndClear();
        int i = 1;
        for (const auto& v : values) bindOne(i++, SqlValue(v));
        return *this;
    }

private:
    void resetAndClear();
    void bindOne(int index, const SqlValue& value);
    sqlite3_stmt* stmt_;
    sqlite3* db_;
};

/// Owner of one SQLite connection, opened without SQLite's own mutex.
class SQLiteDB final {
public:
    /// How long a statement waits for another connection's lock before it fails.
    static constexpr int busyTimeoutMilliseconds = 5000;

    enum class Mode { readWriteCreate, readOnly };

    /// Opens the file (read-only: an existing file, never created). Throws "打开数据库失败：", the
    /// path, "：" and the reason.
    explicit SQLiteDB(const std::string& path, Mode mode = Mode::readWriteCreate);
    ~SQLiteDB();
    SQLiteDB(const SQLiteDB&) = delete;
    SQLiteDB& operator=(const SQLiteDB&) = delete;

    sqlite3* handle() const { return handle_; }
    void exec(const std::string& sql);
    /// exec for statements that SQLite lets fail at once when another connection holds a lock (a change
    /// of the journal mode upgrades its read to a write without waiting): runs the text again until it
    /// succeeds or the busy timeout has passed. The text must be safe to run again after a failure.
    void execWaiting(const std::string& sql);
    Statement prepare(const std::string& sql);
    /// The last failure on the connection in SQLite's words, followed by the system's reason in
    /// brackets when a system call failed ("database or disk is full (No space left on device)").
    std::string lastFailure() const;

private:
    sqlite3* handle_ = nullptr;
};

}  // namespace tolvane
