// The read side of the usage database: grouped and priced usage, sessions, time buckets, activity,
// quota snapshots and statistics. Every query runs under the store's mutex and never throws: a statement
// that cannot be prepared gives the empty result, a step that fails ends the result where it stands.
#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <deque>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <unordered_map>

#include "TolvaneCore/base/FastTime.hpp"
#include "TolvaneCore/prices/PriceCatalog.hpp"
#include "TolvaneCore/base/SQLite.hpp"
#include "TolvaneCore/base/Saturating.hpp"
#include "TolvaneCore/base/TimeZone.hpp"
#include "TolvaneCore/usage/SessionTotals.hpp"
#include "TolvaneCore/usage/SummaryGroups.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"

namespace tolvane {

namespace {

void appendInt(std::string& sql, int64_t value) {
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    sql.append(buffer, r.ptr);
}

std::string_view columnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    if (!text) return {};
    return std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
}

std::optional<std::string> optionalText(sqlite3_stmt* stmt, int column) {
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL) return std::nullopt;
    return std::string(columnText(stmt, column));
}

Agent agentOrClaude(int64_t raw) { return raw == 2 ? Agent::codex : raw == 3 ? Agent::gemini : Agent::claude; }

int clampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The six counters in the column order input, output, cache read, cache write, one-hour writes, reasoning.
Tokens tokensAt(sqlite3_stmt* stmt, int first) {
    return Tokens{sqlite3_column_int64(stmt, first),     sqlite3_column_int64(stmt, first + 1),
                  sqlite3_column_int64(stmt, first + 2), sqlite3_column_int64(stmt, first + 3),
                  sqlite3_column_int64(stmt, first + 4), sqlite3_column_int64(stmt, first + 5)};
}

// What a grouping reads of every event after the group's key columns.
constexpr const char* kEventColumns =
    "e.input, e.output, e.cache_read, e.cache_write, e.cache_write_1h, e.reasoning, e.ts";
constexpr int kEventColumnCount = 7;
// What it reads of every row of a summary table: the sums, the calls, the first and last time.
constexpr const char* kSessionSumColumns =
    "e.input, e.output, e.cache_read, e.cache_write, e.cache_write_1h, e.reasoning, e.calls, e.first_ts, e.last_ts";
constexpr int kSumColumnCount = 9;

enum class RowKind { event, sums };

// Appends one column's value so that the bytes of whole keys compare as the database orders the rows of a
// GROUP BY: NULL, then numbers by value, then text and blobs byte by byte (the shorter first when one is
// the start of the other).
void appendKeyValue(std::string& key, sqlite3_stmt* stmt, int column) {
    auto appendBigEndian = [&key](uint64_t bits) {
        for (int shift = 56; shift >= 0; shift -= 8) key += static_cast<char>(bits >> shift);
    };
    constexpr uint64_t kSign = uint64_t{1} << 63;
    const int type = sqlite3_column_type(stmt, column);
    if (type == SQLITE_NULL) {
        key += '\0';
    } else if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        // By the value as a double, and among equal doubles by the whole number (exact for integers).
        const bool isInteger = type == SQLITE_INTEGER;
        const int64_t integer = sqlite3_column_int64(stmt, column);
        double value = isInteger ? static_cast<double>(integer) : sqlite3_column_double(stmt, column);
        if (value == 0) value = 0;  // -0 equals 0
        uint64_t bits = std::bit_cast<uint64_t>(value);
        bits = bits & kSign ? ~bits : bits | kSign;
        key += '\1';
        appendBigEndian(bits);
        appendBigEndian(static_cast<uint64_t>(integer) ^ kSign);
    } else {
        // Every 0 byte is followed by 0xFF, and two 0 bytes end the value.
        key += type == SQLITE_TEXT ? '\2' : '\3';
        const void* value = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(stmt, column))
                                                : sqlite3_column_blob(stmt, column);
        const auto* bytes = static_cast<const char*>(value);
        const int size = sqlite3_column_bytes(stmt, column);
        for (int i = 0; i < size; ++i) {
            key += bytes[i];
            if (bytes[i] == '\0') key += '\xFF';
        }
        key.append(2, '\0');
    }
}

// The sums of one group of events.
struct GroupSums {
    Tokens tokens;
    int64_t calls = 0;
    double firstTS = 0;
    double lastTS = 0;
};

// Groups rows that read key columns and then either kEventColumns (one event each) or the sum columns
// of a summary table, as GROUP BY over the key columns would, and calls onGroup(what capture took from
// the group's first row, its sums) for every group in the order of its keys. SQLite sorts every row for
// a GROUP BY, which costs several times the scan; the few groups of a usage query fit a hash table. The
// sums stop at the ends of the range where SUM would fail. A failing step ends the rows like their end.
template <class Captured>
class Grouping {
public:
    template <class Capture, class Skip>
    void read(Statement& stmt, int keys, RowKind kind, Capture&& capture, Skip&& skip) {
        sqlite3_stmt* s = stmt.stmt();
        while (sqlite3_step(s) == SQLITE_ROW) {
            if (skip(s)) continue;
            key_.clear();
            for (int i = 0; i < keys; ++i) appendKeyValue(key_, s, i);
            const bool sums = kind == RowKind::sums;
            const double first = sqlite3_column_double(s, keys + (sums ? 7 : 6));
            const double last = sums ? sqlite3_column_double(s, keys + 8) : first;
            auto [it, inserted] = index_.try_emplace(key_, groups_.size());
            if (inserted) groups_.push_back(Group{&it->first, capture(s), GroupSums{{}, 0, first, last}});
            GroupSums& g = groups_[it->second].sums;
            g.tokens += tokensAt(s, keys);
            g.calls = sums ? saturatingAdd(g.calls, sqlite3_column_int64(s, keys + 6)) : g.calls + 1;
            g.firstTS = std::min(g.firstTS, first);
            g.lastTS = std::max(g.lastTS, last);
        }
    }
    template <class Capture>
    void read(Statement& stmt, int keys, RowKind kind, Capture&& capture) {
        read(stmt, keys, kind, capture, [](sqlite3_stmt*) { return false; });
    }
    template <class OnGroup>
    void finish(OnGroup&& onGroup) {
        std::vector<Group*> ordered;
        ordered.reserve(groups_.size());
        for (Group& g : groups_) ordered.push_back(&g);
        std::sort(ordered.begin(), ordered.end(), [](const Group* a, const Group* b) { return *a->key < *b->key; });
        for (Group* g : ordered) onGroup(g->first, g->sums);
    }

private:
    struct Group {
        const std::string* key;
        Captured first;
        GroupSums sums;
    };
    std::unordered_map<std::string, size_t> index_;
    std::vector<Group> groups_;
    std::string key_;
};

// One statement's events grouped (see Grouping).
template <class Capture, class OnGroup>
void forEachGroup(Statement& stmt, int keys, Capture&& capture, OnGroup&& onGroup) {
    Grouping<decltype(capture(stmt.stmt()))> grouping;
    grouping.read(stmt, keys, RowKind::event, capture);
    grouping.finish(onGroup);
}

// Prices grouped rows of one model and one tier. Each model name is looked up once per query: a name
// with a price is remembered with the catalogue's entry, a name without one as unpriced.
class Pricer {
public:
    explicit Pricer(const PriceCatalog& prices) : prices_(prices), thresholds_(prices.tierThresholds()) {}

    const std::vector<int64_t>& thresholds() const { return thresholds_; }

    void price(std::string_view model, int64_t tier, const Tokens& sums, double& cost, int64_t* unpriced) {
        if (const ModelPrice* entry = entryFor(model)) {
            cost += entry->cost(sums, representativeContext(tier));
            return;
        }
        if (unpriced) *unpriced = saturatingAdd(*unpriced, sums.total());
    }

private:
    const ModelPrice* entryFor(std::string_view model) {
        if (model == lastName_ && lastKnown_) return lastEntry_;
        const ModelPrice* entry;
        if (auto it = known_.find(model); it != known_.end()) {
            entry = it->second;
            lastName_ = it->first;
        } else {
            entry = prices_.price(model);
            lastName_ = known_.emplace(names_.emplace_back(model), entry).first->first;
        }
        lastEntry_ = entry;
        lastKnown_ = true;
        return entry;
    }

    // 0 below the first threshold, else one more than the highest threshold exceeded.
    int64_t representativeContext(int64_t tier) const {
        if (tier <= 0 || thresholds_.empty()) return 0;
        const auto n = static_cast<size_t>(std::min<int64_t>(tier, static_cast<int64_t>(thresholds_.size())));
        return saturatingAdd(thresholds_[n - 1], 1);
    }

    const PriceCatalog& prices_;
    std::vector<int64_t> thresholds_;
    std::unordered_map<std::string_view, const ModelPrice*> known_;  // views into `names_`
    std::deque<std::string> names_;
    std::string_view lastName_;  // the name priced last, and its entry
    const ModelPrice* lastEntry_ = nullptr;
    bool lastKnown_ = false;
};

struct WhereClause {
    std::string text;
    std::vector<SqlValue> values;
};

// The times a day key's events lie within whatever zone the key was taken in: a local day starts at most
// 14 hours before and ends at most 36 hours after the start of its UTC date, so two days either side
// hold it. The events have no index of days; these bounds let their time index narrow a day range.
std::optional<double> earliestOfDay(std::optional<int> day) {
    if (!day) return std::nullopt;
    return FastTime::date(*day, TimeZone::utc()) - 2 * 86400.0;
}
std::optional<double> endOfDay(std::optional<int> day) {
    if (!day) return std::nullopt;
    return FastTime::date(*day, TimeZone::utc()) + 3 * 86400.0;
}

// The conditions of a filter on the events `e` (or a summary table `e`, which has no time column:
// `onEvents` false, and the filter must then have no time bounds).
WhereClause whereClause(const UsageFilter& filter, bool& needsSession, bool onEvents = true) {
    WhereClause out;
    std::vector<std::string> conditions;
    if (filter.fromDay) {
        conditions.emplace_back("e.day >= ?");
        out.values.emplace_back(*filter.fromDay);
        if (onEvents) {
            conditions.emplace_back("e.ts >= ?");
            out.values.emplace_back(*earliestOfDay(filter.fromDay));
        }
    }
    if (filter.toDay) {
        conditions.emplace_back("e.day <= ?");
        out.values.emplace_back(*filter.toDay);
        if (onEvents) {
            conditions.emplace_back("e.ts < ?");
            out.values.emplace_back(*endOfDay(filter.toDay));
        }
    }
    if (filter.fromTS) {
        conditions.emplace_back("e.ts >= ?");
        out.values.emplace_back(*filter.fromTS);
    }
    if (filter.toTS) {
        conditions.emplace_back("e.ts < ?");
        out.values.emplace_back(*filter.toTS);
    }
    if (filter.agents) {
        // Raw values are our own small integers; an empty list matches nothing.
        std::vector<std::string> raws;
        for (Agent a : *filter.agents) {
            raws.emplace_back();
            appendInt(raws.back(), rawValue(a));
        }
        std::sort(raws.begin(), raws.end());
        std::string in = "e.agent IN (";
        for (size_t i = 0; i < raws.size(); ++i) {
            if (i) in += ',';
            in += raws[i];
        }
        in += ')';
        conditions.push_back(std::move(in));
    }
    if (filter.project) {
        // A summary table's rows need no join for it: the project's sessions are few.
        conditions.emplace_back(onEvents ? "s.project = ?" : "e.session_id IN (SELECT id FROM sessions WHERE project = ?)");
        out.values.emplace_back(*filter.project);
        if (onEvents) needsSession = true;
    }
    for (size_t i = 0; i < conditions.size(); ++i) {
        out.text += i ? " AND " : " WHERE ";
        out.text += conditions[i];
    }
    return out;
}

std::string_view groupExpression(Dimension d) {
    switch (d) {
        case Dimension::day: return "e.day";
        case Dimension::agent: return "e.agent";
        case Dimension::model: return "e.model";
        case Dimension::project: return "COALESCE(s.project, '')";
        case Dimension::hour: return "CAST(strftime('%H', e.ts, 'unixepoch', 'localtime') AS INTEGER)";
        case Dimension::account: return "COALESCE(s.account, '')";
    }
    return "NULL";
}

constexpr const char* kSessionJoin = " JOIN sessions s ON s.id = e.session_id";

// The bucket of a time as SQL's CAST((ts + utcOffset) / bucketSeconds AS INTEGER) computes it: the
// sum and the quotient in double precision, truncated toward zero and held within 64 bits.
int64_t bucketOf(double ts, int64_t utcOffset, int64_t bucketSeconds) {
    const double q = (ts + static_cast<double>(utcOffset)) / static_cast<double>(bucketSeconds);
    if (std::isnan(q)) return 0;
    if (q <= static_cast<double>(std::numeric_limits<int64_t>::min())) return std::numeric_limits<int64_t>::min();
    if (q >= static_cast<double>(std::numeric_limits<int64_t>::max())) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(q);
}

// Prepares and binds, or none when the statement cannot be prepared.
std::optional<Statement> prepare(SQLiteDB& db, const std::string& sql, const std::vector<SqlValue>& values) {
    try {
        Statement stmt = db.prepare(sql);
        stmt.bindRange(values);
        return stmt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The events table is stored in the order of its primary key, and every hit through a secondary index
// (day, time, session) costs one more primary-key look-up in random order. When a query reads a good
// part of the ledger anyway, reading the table in its own order is much cheaper, but the planner does
// not know how much a range selects and takes the index. So the share of the ledger a range covers is
// estimated from its bounds against the first and last event, as if usage were spread evenly, and a
// wide range is read with the table's own key.
constexpr const char* kEventsTable = "FROM events e";
constexpr const char* kEventsInKeyOrder = "FROM events e INDEXED BY sqlite_autoindex_events_1";
constexpr double kIndexedShare = 1.0 / 20;  // ranges above this share of the ledger scan the table

// The smallest and largest value of a column, through its index; none for an empty table.
std::optional<std::pair<double, double>> bounds(SQLiteDB& db, const char* sql) {
    auto stmt = prepare(db, sql, {});
    if (!stmt || sqlite3_step(stmt->stmt()) != SQLITE_ROW) return std::nullopt;
    sqlite3_stmt* s = stmt->stmt();
    if (sqlite3_column_type(s, 0) == SQLITE_NULL || sqlite3_column_type(s, 1) == SQLITE_NULL) return std::nullopt;
    return std::pair{sqlite3_column_double(s, 0), sqlite3_column_double(s, 1)};
}

// The share of [first, last] that [from, to] covers; `unit` is the width of one step of the range.
double coveredShare(std::pair<double, double> all, std::optional<double> from, std::optional<double> to,
                    double unit) {
    const double lo = std::max(all.first, from.value_or(all.first));
    const double hi = std::min(all.second, to.value_or(all.second));
    const double span = all.second - all.first + unit;
    if (!(hi >= lo) || !(span > 0)) return 0;
    return (hi - lo + unit) / span;
}

bool readsInKeyOrder(SQLiteDB& db, const UsageFilter& filter) {
    if (filter.project) return false;  // the sessions of one project narrow the events
    std::optional<double> from = filter.fromTS, to = filter.toTS;
    if (auto day = earliestOfDay(filter.fromDay)) from = std::max(from.value_or(*day), *day);
    if (auto day = endOfDay(filter.toDay)) to = std::min(to.value_or(*day), *day);
    if (!from && !to) return true;
    const auto times = bounds(db, "SELECT (SELECT MIN(ts) FROM events), (SELECT MAX(ts) FROM events)");
    if (!times) return false;
    return coveredShare(*times, from, to, 0) > kIndexedShare;
}

// Prepares a query over the events (its text holds kEventsTable once), read in key order when asked;
// falls back to the plain text should the key's index not be there under its usual name.
std::optional<Statement> prepareEvents(SQLiteDB& db, const std::string& sql, const std::vector<SqlValue>& values,
                                       bool inKeyOrder) {
    if (inKeyOrder) {
        std::string hinted = sql;
        const auto at = hinted.find(kEventsTable);
        if (at != std::string::npos) {
            hinted.replace(at, std::char_traits<char>::length(kEventsTable), kEventsInKeyOrder);
            if (auto stmt = prepare(db, hinted, values)) return stmt;
        }
    }
    return prepare(db, sql, values);
}

bool hasBounds(const UsageFilter& filter) { return filter.fromDay || filter.toDay || filter.fromTS || filter.toTS; }

UsageFilter timeRange(double from, double to) {
    UsageFilter f;
    f.fromTS = from;
    f.toTS = to;
    return f;
}

// Calls onRow for every row; a failing step ends the result like its end.
template <class OnRow>
void forEachRow(Statement& stmt, OnRow&& onRow) {
    while (sqlite3_step(stmt.stmt()) == SQLITE_ROW) onRow(stmt.stmt());
}

std::optional<int64_t> singleInt(SQLiteDB& db, const char* sql) {
    auto stmt = prepare(db, sql, {});
    if (!stmt || sqlite3_step(stmt->stmt()) != SQLITE_ROW) return std::nullopt;
    if (sqlite3_column_type(stmt->stmt(), 0) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(stmt->stmt(), 0);
}

// COUNT(DISTINCT session_id) over all events, answered by one seek in the session index per distinct
// value (each the smallest above the one before) instead of a walk over every event: a ledger holds
// about a hundred times fewer sessions than events. Values are carried over as the database's own, so
// they compare exactly as the index orders them. The first statement is left open until the end, which
// keeps one read transaction, so every seek sees the same state of the ledger. None when a statement
// fails.
std::optional<int64_t> distinctEventSessions(SQLiteDB& db) {
    auto first = prepare(db, "SELECT MIN(session_id) FROM events", {});
    auto next = prepare(db, "SELECT MIN(session_id) FROM events WHERE session_id > ?", {});
    if (!first || !next) return std::nullopt;
    Statement* step = &*first;
    int64_t count = 0;
    while (true) {
        sqlite3_stmt* s = step->stmt();
        if (sqlite3_step(s) != SQLITE_ROW) return std::nullopt;
        if (sqlite3_column_type(s, 0) == SQLITE_NULL) return count;
        ++count;
        sqlite3_value* value = sqlite3_value_dup(sqlite3_column_value(s, 0));
        if (!value) return std::nullopt;
        sqlite3_reset(next->stmt());
        const int rc = sqlite3_bind_value(next->stmt(), 1, value);
        sqlite3_value_free(value);
        if (rc != SQLITE_OK) return std::nullopt;
        step = &*next;
    }
}

// Begins a read transaction when none is open, so that every statement of one query sees the same state
// of the ledger (the summary tables' thresholds and the tables themselves); ends it at the end.
class ReadTransaction {
public:
    explicit ReadTransaction(SQLiteDB& db) : db_(db) {
        if (!sqlite3_get_autocommit(db.handle())) return;
        try {
            db.exec("BEGIN");
            open_ = true;
        } catch (const Error&) {
        }
    }
    ~ReadTransaction() {
        if (!open_) return;
        // A transaction left open would keep this connection on today's state of the ledger for good.
        for (const char* end : {"COMMIT", "ROLLBACK"}) {
            try {
                db_.exec(end);
                return;
            } catch (const Error&) {
            }
        }
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    SQLiteDB& db_;
    bool open_ = false;
};

// The thresholds the summary tables are kept for; none while they are out of date.
std::optional<std::string> keptTiers(SQLiteDB& db) {
    auto stmt = prepare(db, "SELECT v FROM meta WHERE k=?", {SqlValue(UsageStore::rollupTiersKey)});
    if (!stmt || sqlite3_step(stmt->stmt()) != SQLITE_ROW) return std::nullopt;
    return std::string(columnText(stmt->stmt(), 0));
}

bool summariesPrice(SQLiteDB& db, const std::vector<int64_t>& thresholds) {
    const auto kept = keptTiers(db);
    return kept && *kept == UsageStore::tiersText(thresholds);
}

std::string selectKeys(const std::vector<Dimension>& by) {
    std::string sql = "SELECT ";
    for (Dimension d : by) {
        sql += groupExpression(d);
        sql += ", ";
    }
    return sql;
}

std::string joined(const std::vector<std::string>& conditions) {
    std::string out;
    for (const std::string& c : conditions) out += (out.empty() ? "" : " AND ") + c;
    return out;
}

// Reads the rows of an aggregate with time bounds from the summary tables into `grouping`: the session
// rows that lie within the bounds count whole; a session's day with a row across a bound has its
// events read instead.
template <class Groups, class Capture>
void readSummaries(SQLiteDB& db, const std::vector<Dimension>& by, const UsageFilter& filter, bool needsSession,
                   const std::string& eventTier, Groups& grouping, Capture& capture) {
    const int keys = static_cast<int>(by.size()) + 2;
    // The days that can hold the times, whatever zone a day was taken in, narrow the rows read.
    UsageFilter days = filter;
    days.fromTS.reset();
    days.toTS.reset();
    if (filter.fromTS && std::fabs(*filter.fromTS) < 1e11) {
        const int day = FastTime::shift(FastTime::dayKey(*filter.fromTS, TimeZone::utc()), -2);
        days.fromDay = std::max(days.fromDay.value_or(day), day);
    }
    if (filter.toTS && std::fabs(*filter.toTS) < 1e11) {
        const int day = FastTime::shift(FastTime::dayKey(*filter.toTS, TimeZone::utc()), 2);
        days.toDay = std::min(days.toDay.value_or(day), day);
    }
    bool join = needsSession;
    const WhereClause where = whereClause(days, join, false);
    const std::string from = std::string(" FROM rollup_session e") + (join ? kSessionJoin : "");
    const std::string head = selectKeys(by) + "e.model, e.tier, " + kSessionSumColumns;
    std::vector<std::string> inside, overlap;
    std::vector<SqlValue> insideValues, overlapValues;
    if (filter.fromTS) {
        inside.emplace_back("e.first_ts >= ?");
        overlap.emplace_back("e.last_ts >= ?");
        insideValues.emplace_back(*filter.fromTS);
        overlapValues.emplace_back(*filter.fromTS);
    }
    if (filter.toTS) {
        inside.emplace_back("e.last_ts < ?");
        overlap.emplace_back("e.first_ts < ?");
        insideValues.emplace_back(*filter.toTS);
        overlapValues.emplace_back(*filter.toTS);
    }
    const auto withWhere = [&](const std::string& extra) {
        return where.text.empty() ? " WHERE " + extra : where.text + " AND " + extra;
    };
    std::set<std::pair<int64_t, int64_t>> across;
    std::vector<SqlValue> values = where.values;
    values.insert(values.end(), overlapValues.begin(), overlapValues.end());
    values.insert(values.end(), insideValues.begin(), insideValues.end());
    if (auto stmt = prepare(db, "SELECT DISTINCT e.session_id, e.day" + from +
                                    withWhere(joined(overlap) + " AND NOT (" + joined(inside) + ")"), values))
        while (sqlite3_step(stmt->stmt()) == SQLITE_ROW)
            across.emplace(sqlite3_column_int64(stmt->stmt(), 0), sqlite3_column_int64(stmt->stmt(), 1));
    values = where.values;
    values.insert(values.end(), insideValues.begin(), insideValues.end());
    if (auto stmt = prepare(db, head + ", e.session_id, e.day" + from + withWhere(joined(inside)), values)) {
        const int pair = keys + kSumColumnCount;
        grouping.read(*stmt, keys, RowKind::sums, capture, [&](sqlite3_stmt* s) {
            return across.count({sqlite3_column_int64(s, pair), sqlite3_column_int64(s, pair + 1)}) > 0;
        });
    }
    if (across.empty()) return;
    bool eventJoin = needsSession;
    WhereClause events = whereClause(filter, eventJoin);
    events.values.emplace_back(int64_t{0});
    events.values.emplace_back(int64_t{0});
    const std::string sql = selectKeys(by) + "e.model, " + eventTier + ", " + kEventColumns + " " + kEventsTable +
                            (eventJoin ? kSessionJoin : "") + events.text + " AND e.session_id = ? AND e.day = ?";
    auto stmt = prepare(db, sql, events.values);
    if (!stmt) return;
    const int n = static_cast<int>(events.values.size());
    for (const auto& [session, day] : across) {
        sqlite3_reset(stmt->stmt());
        sqlite3_bind_int64(stmt->stmt(), n - 1, session);
        sqlite3_bind_int64(stmt->stmt(), n, day);
        grouping.read(*stmt, keys, RowKind::event, capture);
    }
}

std::vector<UsageRow> aggregateRows(SQLiteDB& db, const std::vector<Dimension>& by, const UsageFilter& filter,
                                    const PriceCatalog& prices) {
    Pricer pricer(prices);
    bool needsSession = std::any_of(by.begin(), by.end(), [](Dimension d) {
        return d == Dimension::project || d == Dimension::account;
    });
    const int k = static_cast<int>(by.size());
    struct Keys {
        std::vector<std::string> keys;
        std::string model;
        int64_t tier;
    };
    auto capture = [k](sqlite3_stmt* s) {
        Keys first{{}, std::string(columnText(s, k)), sqlite3_column_int64(s, k + 1)};
        first.keys.reserve(static_cast<size_t>(k));
        for (int i = 0; i < k; ++i) first.keys.emplace_back(columnText(s, i));
        return first;
    };
    Grouping<Keys> grouping;
    const std::string tier = UsageStore::tierSQL(pricer.thresholds());
    const bool byHour = std::find(by.begin(), by.end(), Dimension::hour) != by.end();
    std::vector<UsageRow> rows;
    std::unordered_map<std::string, size_t> index;
    std::string identity;
    const auto addTo = [&](UsageRow& row, const std::string& model, int64_t tier, const Tokens& tokens, int64_t calls) {
        row.tokens += tokens;
        row.calls = saturatingAdd(row.calls, calls);
        pricer.price(model, tier, tokens, row.cost, &row.unpricedTokens);
    };
    const auto addGroup = [&](const Keys& first, const GroupSums& sums) {
        identity.clear();
        for (int i = 0; i < k; ++i) {
            if (i) identity += '\x01';
            identity += first.keys[static_cast<size_t>(i)];
        }
        auto [it, inserted] = index.try_emplace(identity, rows.size());
        if (inserted) rows.emplace_back(first.keys);
        addTo(rows[it->second], first.model, first.tier, sums.tokens, sums.calls);
    };
    const bool summed = !byHour && summariesPrice(db, pricer.thresholds());
    const bool byDay = std::find(by.begin(), by.end(), Dimension::day) != by.end();
    // Summary groups of one row of the result come together, and the keys of two rows always differ.
    const auto addSummaryGroup = [&](const SummaryGroup& g) {
        if (g.keys) rows.emplace_back(*g.keys);
        addTo(rows.back(), g.model, g.tier, g.tokens, g.calls);
    };
    if (summed && !byDay && needsSession && !hasBounds(filter)) {
        // A project or an account is a session's: the sessions' whole-life totals hold them, one row each.
        bool join = false;
        const WhereClause where = whereClause(filter, join, false);
        if (auto stmt = prepare(db, std::string("SELECT ") + kSessionTotalColumns + " FROM rollup_session_total e" +
                                        where.text,
                                where.values)) {
            try {
                groupSessionTotals(db, *stmt, by, addSummaryGroup);
                return rows;
            } catch (const Error&) {
                rows.clear();  // the day summaries answer instead
            }
        }
    }
    if (summed && !filter.fromTS && !filter.toTS) {
        // The summary rows grouped on numbers alone: a query's groups straight from them.
        bool join = false;
        const WhereClause where = whereClause(filter, join, false);
        std::string sql = "SELECT ";
        sql += kSummaryRowColumns;
        const bool perSession = needsSession || filter.project;
        const bool dayAndTool = !perSession && by == std::vector<Dimension>{Dimension::day, Dimension::agent};
        sql += perSession ? ", e.session_id FROM rollup_session e" : ", 0 FROM rollup_day e";
        sql += where.text;
        if (dayAndTool) sql += " ORDER BY e.day, e.agent, e.model, e.tier";
        auto stmt = prepare(db, sql, where.values);
        if (!stmt) return rows;
        try {
            if (dayAndTool)
                groupDayRows(*stmt, addSummaryGroup);
            else
                groupSummaryRows(db, *stmt, by, addSummaryGroup);
        } catch (const Error&) {
        }
        return rows;
    } else if (summed) {
        readSummaries(db, by, filter, needsSession, tier, grouping, capture);
    } else {
        const WhereClause where = whereClause(filter, needsSession);
        std::string sql = selectKeys(by) + "e.model, " + tier + ", " + kEventColumns + " " + kEventsTable;
        if (needsSession) sql += kSessionJoin;
        sql += where.text;
        auto stmt = prepareEvents(db, sql, where.values, readsInKeyOrder(db, filter));
        if (!stmt) return rows;
        grouping.read(*stmt, k + 2, RowKind::event, capture);
    }
    grouping.finish(addGroup);
    return rows;
}

// Reads rows of whole-life session totals (the session's id, first and last time, packed totals, then its
// agent, sid, project, title, account and source) and calls addGroup for each total, a session's totals
// together and in their order; false when a step fails or a session's totals are damaged.
template <class AddGroup>
bool readSessionTotals(Statement& stmt, AddGroup&& addGroup) {
    sqlite3_stmt* s = stmt.stmt();
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        SessionRow session;
        session.id = sqlite3_column_int64(s, 0);
        session.agent = agentOrClaude(sqlite3_column_int64(s, 4));
        session.sid = std::string(columnText(s, 5));
        session.project = std::string(columnText(s, 6));
        session.title = std::string(columnText(s, 7));
        session.account = optionalText(s, 8);
        session.source = optionalText(s, 9);
        const double first = sqlite3_column_double(s, 1), last = sqlite3_column_double(s, 2);
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, 3));
        const std::string_view packed(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(s, 3)));
        std::string model;
        const bool whole = unpackSessionTotals(packed, [&](std::string_view name, int64_t tier, const Tokens& t, int64_t calls) {
            model.assign(name);
            addGroup(session, model, tier, GroupSums{t, calls, first, last});
        });
        if (!whole) return false;
    }
    return rc == SQLITE_DONE;
}

}  // namespace

std::vector<UsageRow> UsageStore::aggregate(const std::vector<Dimension>& by, const UsageFilter& filter,
                                            const PriceCatalog& prices) {
    std::lock_guard lock(mutex_);
    ReadTransaction read(db_);
    return aggregateRows(db_, by, filter, prices);
}

UsageRow UsageStore::totals(const UsageFilter& filter, const PriceCatalog& prices) {
    std::lock_guard lock(mutex_);
    ReadTransaction read(db_);
    auto rows = aggregateRows(db_, {}, filter, prices);
    if (rows.empty()) return UsageRow(std::vector<std::string>{});
    return std::move(rows.front());
}

int64_t UsageStore::distinctSessions(const UsageFilter& filter) {
    std::lock_guard lock(mutex_);
    ReadTransaction read(db_);
    const bool range = hasBounds(filter);
    if (!range && keptTiers(db_)) {
        // One row per session with events.
        bool join = false;
        const WhereClause where = whereClause(filter, join, false);
        auto stmt = prepare(db_, "SELECT COUNT(*) FROM rollup_session_total e" + where.text, where.values);
        if (stmt && sqlite3_step(stmt->stmt()) == SQLITE_ROW) return sqlite3_column_int64(stmt->stmt(), 0);
    }
    if (filter == UsageFilter{}) return distinctEventSessions(db_).value_or(0);  // one seek per session
    // A day range reads the session summary; without one the session index alone answers.
    const bool summed = (filter.fromDay || filter.toDay) && !filter.fromTS && !filter.toTS && keptTiers(db_);
    bool needsSession = false;
    const WhereClause where = whereClause(filter, needsSession, !summed);
    std::string sql = "SELECT COUNT(DISTINCT e.session_id) ";
    sql += summed ? "FROM rollup_session e" : kEventsTable;
    if (needsSession) sql += kSessionJoin;
    sql += where.text;
    auto stmt = summed ? prepare(db_, sql, where.values)
                       : prepareEvents(db_, sql, where.values, range && readsInKeyOrder(db_, filter));
    if (!stmt || sqlite3_step(stmt->stmt()) != SQLITE_ROW) return 0;
    return sqlite3_column_int64(stmt->stmt(), 0);
}

std::vector<SessionRow> UsageStore::sessions(const UsageFilter& filter, const PriceCatalog& prices) {
    std::lock_guard lock(mutex_);
    ReadTransaction read(db_);
    Pricer pricer(prices);
    std::vector<SessionRow> rows;
    // Adds one group (a session's model and tier) to its session's row; a session's groups come together.
    const auto addGroup = [&](const SessionRow& session, const std::string& model, int64_t tier, const GroupSums& sums) {
        if (rows.empty() || rows.back().id != session.id) {
            rows.push_back(session);
            rows.back().firstTS = sums.firstTS;
            rows.back().lastTS = sums.lastTS;
        }
        SessionRow& row = rows.back();
        // A session's groups come by model: a model seen before is the one just before.
        if (row.models.empty() || row.models.back() != model) row.models.push_back(model);
        row.tokens += sums.tokens;
        row.calls = saturatingAdd(row.calls, sums.calls);
        row.firstTS = std::min(row.firstTS, sums.firstTS);
        row.lastTS = std::max(row.lastTS, sums.lastTS);
        pricer.price(model, tier, sums.tokens, row.cost, &row.unpricedTokens);
    };
    const auto newestFirst = [&rows] {
        std::stable_sort(rows.begin(), rows.end(),
                         [](const SessionRow& a, const SessionRow& b) { return a.lastTS > b.lastTS; });
        return std::move(rows);
    };
    const bool summed = summariesPrice(db_, pricer.thresholds());
    if (summed && !hasBounds(filter)) {
        // One row per session: its whole-life totals by model and tier.
        bool join = true;
        const WhereClause where = whereClause(filter, join);
        if (auto stmt = prepare(db_, std::string("SELECT e.session_id, e.first_ts, e.last_ts, e.totals, s.agent, s.sid,"
                                                 " COALESCE(s.project,''), COALESCE(s.title,''), s.account, s.source"
                                                 " FROM rollup_session_total e") +
                                         kSessionJoin + where.text + " ORDER BY e.session_id",
                                 where.values)) {
            if (readSessionTotals(*stmt, addGroup)) return newestFirst();
            rows.clear();  // damaged totals: the day summaries answer instead
        }
    }
    if (!filter.fromTS && !filter.toTS && summed) {
        bool join = false;
        const WhereClause where = whereClause(filter, join, false);
        auto stmt = prepare(db_, std::string("SELECT ") + kSessionSummaryColumns + " FROM rollup_session e" + where.text,
                            where.values);
        if (!stmt) return rows;
        try {
            groupSummarySessions(db_, *stmt, [&](const SessionGroup& g) {
                addGroup(g.session, g.model, g.tier, GroupSums{g.tokens, g.calls, g.firstTS, g.lastTS});
            });
        } catch (const Error&) {
        }
        return newestFirst();
    }
    bool needsSession = true;
    const WhereClause where = whereClause(filter, needsSession);
    std::string sql = "SELECT s.id, e.model, ";
    sql += UsageStore::tierSQL(pricer.thresholds());
    sql += ", ";
    sql += kEventColumns;
    sql += ", s.agent, s.sid, COALESCE(s.project,''), COALESCE(s.title,''), s.account, s.source ";
    sql += kEventsTable;
    sql += kSessionJoin;
    sql += where.text;
    auto stmt = prepareEvents(db_, sql, where.values, readsInKeyOrder(db_, filter));
    if (!stmt) return rows;
    struct Keys {
        SessionRow session;
        std::string model;
        int64_t tier;
    };
    constexpr int keys = 3, more = keys + kEventColumnCount;
    forEachGroup(
        *stmt, keys,
        [](sqlite3_stmt* s) {
            Keys first{{}, std::string(columnText(s, 1)), sqlite3_column_int64(s, 2)};
            first.session.id = sqlite3_column_int64(s, 0);
            first.session.agent = agentOrClaude(sqlite3_column_int64(s, more));
            first.session.sid = std::string(columnText(s, more + 1));
            first.session.project = std::string(columnText(s, more + 2));
            first.session.title = std::string(columnText(s, more + 3));
            first.session.account = optionalText(s, more + 4);
            first.session.source = optionalText(s, more + 5);
            return first;
        },
        [&](const Keys& first, const GroupSums& sums) { addGroup(first.session, first.model, first.tier, sums); });
    return newestFirst();
}

std::vector<SeriesPoint> UsageStore::series(int64_t bucketSeconds, double from, double to, int64_t utcOffset,
                                            const PriceCatalog& prices) {
    std::vector<SeriesPoint> points;
    if (bucketSeconds <= 0) return points;  // a zero divisor would give NULL buckets
    std::lock_guard lock(mutex_);
    Pricer pricer(prices);
    std::string sql = "SELECT CAST((e.ts + ";
    appendInt(sql, utcOffset);
    sql += ") / ";
    appendInt(sql, bucketSeconds);
    sql += " AS INTEGER), e.agent, e.model, ";
    sql += UsageStore::tierSQL(pricer.thresholds());
    sql += ", ";
    sql += kEventColumns;
    sql += " FROM events e WHERE e.ts >= ? AND e.ts < ?";
    auto stmt = prepareEvents(db_, sql, {SqlValue(from), SqlValue(to)}, readsInKeyOrder(db_, timeRange(from, to)));
    if (!stmt) return points;
    struct Keys {
        int64_t bucket, agent;
        std::string model;
        int64_t tier;
    };
    std::map<std::pair<int64_t, int>, size_t> index;
    forEachGroup(
        *stmt, 4,
        [](sqlite3_stmt* s) {
            return Keys{sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), std::string(columnText(s, 2)),
                        sqlite3_column_int64(s, 3)};
        },
        [&](const Keys& first, const GroupSums& sums) {
            const auto known = agentFromRaw(first.agent);
            if (!known) return;
            auto [it, inserted] = index.try_emplace({first.bucket, static_cast<int>(first.agent)}, points.size());
            if (inserted)
                points.emplace_back(static_cast<double>(first.bucket) * static_cast<double>(bucketSeconds) -
                                        static_cast<double>(utcOffset),
                                    *known);
            SeriesPoint& point = points[it->second];
            point.tokens += sums.tokens;
            point.calls = saturatingAdd(point.calls, sums.calls);
            pricer.price(first.model, first.tier, sums.tokens, point.cost, nullptr);
        });
    std::sort(points.begin(), points.end(), [](const SeriesPoint& a, const SeriesPoint& b) {
        if (a.start != b.start) return a.start < b.start;
        return rawValue(a.agent) < rawValue(b.agent);
    });
    return points;
}

std::vector<int64_t> UsageStore::bucketTotals(int64_t bucketSeconds, double from, double to, int64_t utcOffset) {
    return bucketTotals({BucketSpan{bucketSeconds, from, to}}, utcOffset).front();
}

std::vector<std::vector<int64_t>> UsageStore::bucketTotals(const std::vector<BucketSpan>& spans, int64_t utcOffset) {
    std::vector<std::vector<int64_t>> totals(spans.size());
    // The spans with a bucket length (a zero divisor would give NULL buckets), and the time they cover
    // together; a span whose bound is not a number selects nothing and widens nothing.
    std::vector<size_t> asked;
    double from = std::numeric_limits<double>::infinity(), to = -from;
    for (size_t i = 0; i < spans.size(); ++i) {
        if (spans[i].bucketSeconds <= 0) continue;
        asked.push_back(i);
        if (spans[i].from < from) from = spans[i].from;
        if (spans[i].to > to) to = spans[i].to;
    }
    if (asked.empty() || !(from < to)) return totals;
    std::lock_guard lock(mutex_);
    // Only the time and the four counters of a total: the time index holds them all.
    auto stmt = prepare(db_, "SELECT e.ts, e.input, e.output, e.cache_read, e.cache_write FROM events e "
                             "WHERE e.ts >= ? AND e.ts < ?",
                        {SqlValue(from), SqlValue(to)});
    if (!stmt) return totals;
    // The buckets are whole numbers: summed by number, delivered in their order. The rows come in
    // time order, so a row's bucket is mostly the one of the row before.
    std::vector<std::map<int64_t, Tokens>> buckets(asked.size());
    std::vector<std::map<int64_t, Tokens>::iterator> last(asked.size());
    for (size_t k = 0; k < asked.size(); ++k) last[k] = buckets[k].end();
    sqlite3_stmt* s = stmt->stmt();
    while (sqlite3_step(s) == SQLITE_ROW) {
        const double ts = sqlite3_column_double(s, 0);
        const Tokens tokens{sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2), sqlite3_column_int64(s, 3),
                            sqlite3_column_int64(s, 4), 0, 0};
        for (size_t k = 0; k < asked.size(); ++k) {
            const BucketSpan& span = spans[asked[k]];
            if (!(ts >= span.from && ts < span.to)) continue;
            const int64_t bucket = bucketOf(ts, utcOffset, span.bucketSeconds);
            if (last[k] == buckets[k].end() || last[k]->first != bucket) last[k] = buckets[k].try_emplace(bucket).first;
            last[k]->second += tokens;
        }
    }
    for (size_t k = 0; k < asked.size(); ++k)
        for (const auto& [bucket, tokens] : buckets[k]) totals[asked[k]].push_back(tokens.total());
    return totals;
}

std::vector<ActivityPoint> UsageStore::activity(double since) {
    std::lock_guard lock(mutex_);
    std::vector<ActivityPoint> points;
    auto stmt = prepare(db_,
                        "SELECT e.session_id, e.agent, COALESCE(s.project, ''), COALESCE(s.title, ''), "
                        "COALESCE(s.source, ''), e.ts, e.input + e.output + e.cache_read + e.cache_write "
                        "FROM events e JOIN sessions s ON s.id = e.session_id WHERE e.ts >= ? ORDER BY e.ts",
                        {SqlValue(since)});
    if (!stmt) return points;
    forEachRow(*stmt, [&](sqlite3_stmt* s) {
        ActivityPoint p;
        p.session = sqlite3_column_int64(s, 0);
        p.agent = agentOrClaude(sqlite3_column_int64(s, 1));
        p.project = std::string(columnText(s, 2));
        p.title = std::string(columnText(s, 3));
        p.isSubagent = columnText(s, 4).starts_with("subagent");
        p.ts = sqlite3_column_double(s, 5);
        p.tokens = sqlite3_column_int64(s, 6);
        points.push_back(std::move(p));
    });
    return points;
}

std::vector<QuotaSnapshot> UsageStore::quotas() {
    std::lock_guard lock(mutex_);
    std::vector<QuotaSnapshot> snapshots;
    auto stmt = prepare(db_, "SELECT json FROM quota ORDER BY observed DESC", {});
    if (!stmt) return snapshots;
    forEachRow(*stmt, [&](sqlite3_stmt* s) {
        if (auto snapshot = QuotaSnapshot::fromJSONText(columnText(s, 0))) snapshots.push_back(std::move(*snapshot));
    });
    return snapshots;
}

StoreStats UsageStore::stats() {
    std::lock_guard lock(mutex_);
    ReadTransaction read(db_);
    std::optional<int64_t> version;
    if (access_ == StoreAccess::read) version = singleInt(db_, "PRAGMA data_version");
    if (version && readStats_ && readStats_->first == *version) return readStats_->second;
    StoreStats out;
    // The day table holds every event's day and counts every event.
    const bool summed = keptTiers(db_).has_value();
    out.files = singleInt(db_, "SELECT COUNT(*) FROM files").value_or(0);
    out.events = singleInt(db_, summed ? "SELECT COALESCE(SUM(calls), 0) FROM rollup_day" : "SELECT COUNT(*) FROM events")
                     .value_or(0);
    std::optional<int64_t> sessions;
    if (summed) sessions = singleInt(db_, "SELECT COUNT(*) FROM rollup_session_total");
    out.sessions = sessions ? *sessions : distinctEventSessions(db_).value_or(0);
    if (auto d = singleInt(db_, summed ? "SELECT MIN(day) FROM rollup_day" : "SELECT MIN(day) FROM events"))
        out.firstDay = clampToInt(*d);
    if (auto d = singleInt(db_, summed ? "SELECT MAX(day) FROM rollup_day" : "SELECT MAX(day) FROM events"))
        out.lastDay = clampToInt(*d);
    out.fileErrors = singleInt(db_, "SELECT COUNT(*) FROM files WHERE error IS NOT NULL").value_or(0);
    if (auto stmt = prepare(db_, "SELECT v FROM meta WHERE k=?", {SqlValue("last_indexed")});
        stmt && sqlite3_step(stmt->stmt()) == SQLITE_ROW && sqlite3_column_type(stmt->stmt(), 0) != SQLITE_NULL) {
        // Only a text that is wholly a number counts.
        const std::string_view text = columnText(stmt->stmt(), 0);
        double value = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
        if (!text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size()) out.lastIndexed = value;
    }
    if (version) readStats_.emplace(*version, out);
    return out;
}

}  // namespace tolvane
