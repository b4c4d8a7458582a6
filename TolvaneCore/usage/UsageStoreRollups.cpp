// The summary tables of the usage database: usage per (day, tool, model, price tier) in rollup_day and
// per (session, day, model, tier) in rollup_session, each with its six token sums and its number of
// calls (the session's also its first and last time), and per session over its whole life in
// rollup_session_total (its totals per model and tier packed into one value, its first and last time).
// Queries priced with the thresholds stored under `rollupTiersKey` read them instead of the events.
//
// A first index builds them from all events at its end, as it builds the event indexes. After that,
// every change of an event marks its session's day, before and after the change (a trigger of the
// writer's own connection), and before each write transaction commits the rows of the marked session
// days are computed again from their events; the day rows and the sessions' whole-life totals change
// by the difference, added up in memory.
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "TolvaneCore/usage/SessionTotals.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"

namespace tolvane {

namespace {

/// The trigger's marks: the days of sessions whose events changed since the last refresh. (A
/// trigger's own conflict clause gives way to that of the statement that fires it, an upsert, so marks
/// are added only when missing rather than with OR IGNORE.)
#define TOLVANE_MARK(row) \
    " INSERT INTO rollup_dirty SELECT " row ".session_id, " row ".day WHERE NOT EXISTS" \
    " (SELECT 1 FROM rollup_dirty WHERE session_id=" row ".session_id AND day=" row ".day);"
constexpr const char* createMarksSQL =
    "CREATE TEMP TABLE IF NOT EXISTS rollup_dirty(session_id INTEGER, day INTEGER, PRIMARY KEY(session_id, day));";
constexpr const char* watchSQL =
    "CREATE TEMP TRIGGER IF NOT EXISTS rollup_insert AFTER INSERT ON main.events BEGIN" TOLVANE_MARK("new") " END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS rollup_update AFTER UPDATE ON main.events BEGIN" TOLVANE_MARK("old")
    TOLVANE_MARK("new") " END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS rollup_delete AFTER DELETE ON main.events BEGIN" TOLVANE_MARK("old") " END;";
#undef TOLVANE_MARK

constexpr const char* unwatchSQL =
    "DROP TRIGGER IF EXISTS temp.rollup_insert; DROP TRIGGER IF EXISTS temp.rollup_update;"
    " DROP TRIGGER IF EXISTS temp.rollup_delete;";

/// The marked rows of rollup_session, and the events of the marked session days.
constexpr const char* markedRows = "(day, session_id) IN (SELECT day, session_id FROM temp.rollup_dirty)";
constexpr const char* markedEvents =
    " FROM temp.rollup_dirty d CROSS JOIN events e ON e.session_id = d.session_id AND e.day = d.day";

/// Sums that never wrap: a sum beyond the integer range fails the build (queries then read the events,
/// which stop at the ends of the range).
void addChecked(int64_t& sum, int64_t value) {
    if (__builtin_add_overflow(sum, value, &sum)) throw SQLiteError("usage sum out of range");
}

struct Sums {
    int64_t tokens[6] = {0, 0, 0, 0, 0, 0};
    int64_t calls = 0;

    void add(const Sums& o, int sign = 1) {
        for (int i = 0; i < 6; ++i) addChecked(tokens[i], sign * o.tokens[i]);
        addChecked(calls, sign * o.calls);
    }
    bool isZero() const { return calls == 0 && std::all_of(std::begin(tokens), std::end(tokens), [](int64_t t) { return t == 0; }); }
    static Sums of(const Tokens& t, int64_t calls) {
        return Sums{{t.input, t.output, t.cacheRead, t.cacheWrite, t.cacheWrite1h, t.reasoning}, calls};
    }
    Tokens asTokens() const { return Tokens{tokens[0], tokens[1], tokens[2], tokens[3], tokens[4], tokens[5]}; }
};

struct SessionKey {
    int64_t session;
    int64_t day;
    std::string model;
    int64_t tier;
    auto operator<=>(const SessionKey&) const = default;
};

struct SessionSums {
    int64_t agent = 0;
    Sums sums;
    double firstTS = 0, lastTS = 0;
};

using DayKey = std::tuple<int64_t, int64_t, std::string, int64_t>;  // day, agent, model, tier
using TotalKey = std::pair<std::string, int64_t>;                    // model, tier

constexpr double kNever = std::numeric_limits<double>::infinity();

/// How one session's whole-life totals change: the sums per model and tier (negative for rows that
/// leave), and the first and last time of its rows that leave and of those that join.
struct SessionChange {
    int64_t agent = 0;
    bool joined = false;
    std::map<TotalKey, Sums> sums;
    double leftFirst = kNever, leftLast = -kNever, joinedFirst = kNever, joinedLast = -kNever;
};
using SessionChanges = std::map<int64_t, SessionChange>;

void noteJoining(SessionChanges& changes, const SessionKey& k, const SessionSums& g) {
    SessionChange& c = changes[k.session];
    c.agent = g.agent;
    c.joined = true;
    c.sums[TotalKey{k.model, k.tier}].add(g.sums);
    c.joinedFirst = std::min(c.joinedFirst, g.firstTS);
    c.joinedLast = std::max(c.joinedLast, g.lastTS);
}

void step(SQLiteDB& db, Statement& st) {
    const int rc = sqlite3_step(st.stmt());
    sqlite3_reset(st.stmt());
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw SQLiteError(sqlite3_errmsg(db.handle()));
}

std::string textAt(sqlite3_stmt* s, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(s, column))) : std::string();
}

/// Reads the events (of the marked session days only, or all) and sums them per session row. Groups are
/// looked up by a key of numbers with the model as a small index, for a pass over a million events.
std::map<SessionKey, SessionSums> sumEvents(SQLiteDB& db, const std::string& tierSQL, bool markedOnly) {
    std::string sql = "SELECT e.session_id, e.day, e.model, " + tierSQL +
                      ", e.agent, e.input, e.output, e.cache_read, e.cache_write, e.cache_write_1h, e.reasoning, e.ts";
    sql += markedOnly ? markedEvents : " FROM events e";
    Statement st = db.prepare(sql);
    sqlite3_stmt* s = st.stmt();
    struct Key {
        int64_t session, day;
        uint32_t model;
        int64_t tier;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            uint64_t h = static_cast<uint64_t>(k.session) * 0x9E3779B97F4A7C15ull;
            h ^= static_cast<uint64_t>(k.day) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
            h ^= (static_cast<uint64_t>(k.model) << 32 | static_cast<uint64_t>(k.tier & 0xFFFFFFFF)) + (h << 6) + (h >> 2);
            return static_cast<size_t>(h);
        }
    };
    std::vector<std::string> models;
    std::unordered_map<std::string, uint32_t> modelIDs;
    std::unordered_map<Key, SessionSums, KeyHash> groups;
    std::string model;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        model = textAt(s, 2);
        auto [m, added] = modelIDs.try_emplace(model, static_cast<uint32_t>(models.size()));
        if (added) models.push_back(model);
        const double ts = sqlite3_column_double(s, 11);
        const Key key{sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), m->second, sqlite3_column_int64(s, 3)};
        auto [it, inserted] = groups.try_emplace(key);
        SessionSums& g = it->second;
        if (inserted) {
            g.agent = sqlite3_column_int64(s, 4);
            g.firstTS = g.lastTS = ts;
        }
        for (int i = 0; i < 6; ++i) addChecked(g.sums.tokens[i], sqlite3_column_int64(s, 5 + i));
        addChecked(g.sums.calls, 1);
        g.firstTS = std::min(g.firstTS, ts);
        g.lastTS = std::max(g.lastTS, ts);
    }
    if (rc != SQLITE_DONE) throw SQLiteError(sqlite3_errmsg(db.handle()));
    std::map<SessionKey, SessionSums> out;
    for (auto& [k, g] : groups) out.emplace(SessionKey{k.session, k.day, models[k.model], k.tier}, g);
    return out;
}

void bindSums(sqlite3_stmt* s, int first, const Sums& sums) {
    for (int i = 0; i < 6; ++i) sqlite3_bind_int64(s, first + i, sums.tokens[i]);
    sqlite3_bind_int64(s, first + 6, sums.calls);
}

/// Inserts the session rows (in key order) and adds each into `days` and `sessions`.
void insertSessionRows(SQLiteDB& db, const std::map<SessionKey, SessionSums>& rows, std::map<DayKey, Sums>& days,
                       SessionChanges& sessions) {
    Statement insert = db.prepare(
        "INSERT INTO rollup_session(session_id, day, model, tier, agent, input, output, cache_read, cache_write,"
        " cache_write_1h, reasoning, calls, first_ts, last_ts) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    sqlite3_stmt* s = insert.stmt();
    for (const auto& [k, g] : rows) {
        sqlite3_bind_int64(s, 1, k.session);
        sqlite3_bind_int64(s, 2, k.day);
        sqlite3_bind_text(s, 3, k.model.data(), static_cast<int>(k.model.size()), SQLITE_STATIC);
        sqlite3_bind_int64(s, 4, k.tier);
        sqlite3_bind_int64(s, 5, g.agent);
        bindSums(s, 6, g.sums);
        sqlite3_bind_double(s, 13, g.firstTS);
        sqlite3_bind_double(s, 14, g.lastTS);
        step(db, insert);
        days[DayKey{k.day, g.agent, k.model, k.tier}].add(g.sums);
        noteJoining(sessions, k, g);
    }
}

/// Adds each difference to its day row; a row left without calls goes.
void addToDayRows(SQLiteDB& db, const std::map<DayKey, Sums>& days) {
    Statement upsert = db.prepare(
        "INSERT INTO rollup_day(day, agent, model, tier, input, output, cache_read, cache_write, cache_write_1h,"
        " reasoning, calls) VALUES(?,?,?,?,?,?,?,?,?,?,?) ON CONFLICT(day, agent, model, tier) DO UPDATE SET"
        " input=input+excluded.input, output=output+excluded.output, cache_read=cache_read+excluded.cache_read,"
        " cache_write=cache_write+excluded.cache_write, cache_write_1h=cache_write_1h+excluded.cache_write_1h,"
        " reasoning=reasoning+excluded.reasoning, calls=calls+excluded.calls");
    Statement empty = db.prepare("DELETE FROM rollup_day WHERE day=? AND agent=? AND model=? AND tier=? AND calls=0");
    for (const auto& [k, sums] : days) {
        if (sums.isZero()) continue;
        for (Statement* st : {&upsert, &empty}) {
            sqlite3_stmt* s = st->stmt();
            sqlite3_bind_int64(s, 1, std::get<0>(k));
            sqlite3_bind_int64(s, 2, std::get<1>(k));
            sqlite3_bind_text(s, 3, std::get<2>(k).data(), static_cast<int>(std::get<2>(k).size()), SQLITE_STATIC);
            sqlite3_bind_int64(s, 4, std::get<3>(k));
            if (st == &upsert) bindSums(s, 5, sums);
            step(db, *st);
        }
    }
}

/// Applies each session's change to its row of whole-life totals: the sums by difference; a total left
/// without calls goes, and so does a session left without totals. Its first and last time follow from
/// the rows that joined, unless rows that held them left for later ones: then its events tell.
void updateSessionTotals(SQLiteDB& db, const SessionChanges& changes) {
    Statement current = db.prepare("SELECT agent, first_ts, last_ts, totals FROM rollup_session_total WHERE session_id=?");
    Statement times = db.prepare("SELECT MIN(ts), MAX(ts) FROM events WHERE session_id=?");
    Statement store = db.prepare(
        "INSERT OR REPLACE INTO rollup_session_total(session_id, agent, first_ts, last_ts, totals) VALUES(?,?,?,?,?)");
    Statement remove = db.prepare("DELETE FROM rollup_session_total WHERE session_id=?");
    for (const auto& [session, change] : changes) {
        std::map<TotalKey, Sums> totals;
        double first = kNever, last = -kNever;
        int64_t agent = change.agent;
        sqlite3_stmt* c = current.stmt();
        sqlite3_bind_int64(c, 1, session);
        if (sqlite3_step(c) == SQLITE_ROW) {
            if (!change.joined) agent = sqlite3_column_int64(c, 0);
            first = sqlite3_column_double(c, 1);
            last = sqlite3_column_double(c, 2);
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(c, 3));
            const std::string_view packed(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(c, 3)));
            const bool whole = unpackSessionTotals(packed, [&](std::string_view model, int64_t tier, const Tokens& t, int64_t calls) {
                totals[TotalKey{std::string(model), tier}] = Sums::of(t, calls);
            });
            if (!whole) throw SQLiteError("damaged session totals");
        }
        sqlite3_reset(c);
        for (const auto& [key, sums] : change.sums) totals[key].add(sums);
        std::vector<SessionTotal> kept;
        for (const auto& [key, sums] : totals) {
            if (sums.calls == 0) {
                if (!sums.isZero()) throw SQLiteError("session totals out of step");
                continue;
            }
            kept.push_back(SessionTotal{key.first, key.second, sums.asTokens(), sums.calls});
        }
        if (kept.empty()) {
            sqlite3_bind_int64(remove.stmt(), 1, session);
            step(db, remove);
            continue;
        }
        const bool firstLeft = change.leftFirst <= first && change.joinedFirst > change.leftFirst;
        const bool lastLeft = change.leftLast >= last && change.joinedLast < change.leftLast;
        if (firstLeft || lastLeft) {
            sqlite3_stmt* t = times.stmt();
            sqlite3_bind_int64(t, 1, session);
            if (sqlite3_step(t) != SQLITE_ROW) throw SQLiteError(sqlite3_errmsg(db.handle()));
            first = sqlite3_column_double(t, 0);
            last = sqlite3_column_double(t, 1);
            sqlite3_reset(t);
        } else {
            first = std::min(first, change.joinedFirst);
            last = std::max(last, change.joinedLast);
        }
        const std::string packed = packSessionTotals(kept);
        sqlite3_stmt* s = store.stmt();
        sqlite3_bind_int64(s, 1, session);
        sqlite3_bind_int64(s, 2, agent);
        sqlite3_bind_double(s, 3, first);
        sqlite3_bind_double(s, 4, last);
        sqlite3_bind_blob(s, 5, packed.data(), static_cast<int>(packed.size()), SQLITE_STATIC);
        step(db, store);
    }
}

}  // namespace

std::string UsageStore::tiersText(const std::vector<int64_t>& thresholds) {
    std::string out;
    for (size_t i = 0; i < thresholds.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(thresholds[i]);
    }
    return out;
}

std::vector<int64_t> UsageStore::tiersFromText(std::string_view text) {
    std::vector<int64_t> out;
    while (!text.empty()) {
        int64_t value = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
        if (r.ec != std::errc()) return {};
        out.push_back(value);
        text.remove_prefix(static_cast<size_t>(r.ptr - text.data()));
        if (!text.empty() && text.front() == ',') text.remove_prefix(1);
    }
    return out;
}

std::string UsageStore::tierSQL(const std::vector<int64_t>& thresholds) {
    if (thresholds.empty()) return "0";
    std::string out;
    for (size_t i = 0; i < thresholds.size(); ++i) {
        if (i) out += " + ";
        out += "((e.input + e.cache_read + e.cache_write) > " + std::to_string(thresholds[i]) + ')';
    }
    return out;
}

void UsageStore::watchEventsLocked(bool on) {
    db_.exec(createMarksSQL);
    db_.exec(on ? watchSQL : unwatchSQL);
    watchingEvents_ = on;
}

void UsageStore::forgetRollupsLocked() {
    Statement forget = db_.prepare("DELETE FROM meta WHERE k=?");
    forget.bind({rollupTiersKey});
    step(db_, forget);
}

void UsageStore::rebuildRollupsLocked() {
    // Created anew, so that a file of an older layout of them gets the current one.
    db_.exec("DROP TABLE IF EXISTS rollup_day; DROP TABLE IF EXISTS rollup_session;"
             " DROP TABLE IF EXISTS rollup_session_total;");
    db_.exec(createRollupTablesSQL);
    db_.exec(createMarksSQL);
    db_.exec("DELETE FROM temp.rollup_dirty");
    std::map<DayKey, Sums> days;
    SessionChanges sessions;
    insertSessionRows(db_, sumEvents(db_, tierSQL(rollupTiers_), false), days, sessions);
    addToDayRows(db_, days);
    updateSessionTotals(db_, sessions);
    setMetaLocked(rollupTiersKey, tiersText(rollupTiers_));
}

void UsageStore::refreshRollupsLocked() {
    if (!watchingEvents_) {
        // A first load writes without marks: should another open have built the tables meanwhile,
        // they are out of date now (the load builds them again at its end).
        forgetRollupsLocked();
        return;
    }
    {
        Statement any = db_.prepare("SELECT 1 FROM temp.rollup_dirty LIMIT 1");
        if (sqlite3_step(any.stmt()) != SQLITE_ROW) return;
    }
    if (!metaLocked(rollupTiersKey)) {
        db_.exec("DELETE FROM temp.rollup_dirty");
        return;
    }
    db_.exec("SAVEPOINT rollup");
    try {
        // The marked sessions' rows leave their days, and their new rows join them.
        std::map<DayKey, Sums> days;
        SessionChanges sessions;
        {
            Statement old = db_.prepare(
                std::string("SELECT day, agent, model, tier, input, output, cache_read, cache_write, cache_write_1h,"
                            " reasoning, calls, session_id, first_ts, last_ts FROM rollup_session WHERE ") + markedRows);
            sqlite3_stmt* s = old.stmt();
            int rc;
            while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
                Sums sums;
                for (int i = 0; i < 6; ++i) sums.tokens[i] = sqlite3_column_int64(s, 4 + i);
                sums.calls = sqlite3_column_int64(s, 10);
                const std::string model = textAt(s, 2);
                const int64_t tier = sqlite3_column_int64(s, 3);
                days[DayKey{sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), model, tier}].add(sums, -1);
                SessionChange& change = sessions[sqlite3_column_int64(s, 11)];
                change.sums[TotalKey{model, tier}].add(sums, -1);
                change.leftFirst = std::min(change.leftFirst, sqlite3_column_double(s, 12));
                change.leftLast = std::max(change.leftLast, sqlite3_column_double(s, 13));
            }
            if (rc != SQLITE_DONE) throw SQLiteError(sqlite3_errmsg(db_.handle()));
        }
        db_.exec(std::string("DELETE FROM rollup_session WHERE ") + markedRows);
        insertSessionRows(db_, sumEvents(db_, tierSQL(rollupTiers_), true), days, sessions);
        addToDayRows(db_, days);
        updateSessionTotals(db_, sessions);
        db_.exec("DELETE FROM temp.rollup_dirty; RELEASE rollup");
    } catch (const std::exception&) {
        // A full disk may have ended the whole transaction: then the failure stands, in its own words.
        if (sqlite3_get_autocommit(db_.handle())) throw;
        // Out of date from here on: queries read the events until the tables are built again.
        db_.exec("ROLLBACK TO rollup; RELEASE rollup");
        forgetRollupsLocked();
        db_.exec("DELETE FROM temp.rollup_dirty");
    }
}

void UsageStore::keepRollupsFor(const std::vector<int64_t>& thresholds) {
    std::lock_guard lock(mutex_);
    if (access_ == StoreAccess::read) return;
    try {
        if (thresholds == rollupTiers_ && metaLocked(rollupTiersKey) == tiersText(thresholds)) return;
        db_.execWaiting("BEGIN IMMEDIATE");
        const std::vector<int64_t> kept = std::exchange(rollupTiers_, thresholds);
        try {
            rebuildRollupsLocked();
            db_.exec("COMMIT");
        } catch (const std::exception&) {
            rollupTiers_ = kept;
            db_.exec("ROLLBACK");
        }
    } catch (const std::exception&) {
    }
}

}  // namespace tolvane
