/*
 * Turns summary query rows into groups, with one callback per model and tier inside each
 * combination of the requested dimensions. groupSummaryRows and groupSessionTotals feed rows into
 * SummaryGrouping. SummaryGrouping numbers texts through Texts, sums tokens and calls per key in a
 * GroupTable, then sorts the keys and delivers them. When project or account is requested, every
 * session's project and account is loaded first. groupDayRows passes rows on as they come.
 * groupSummarySessions sums per session, model and tier, and delivers the sums ordered by session
 * id.
 */
#include "TolvaneCore/usage/SummaryGroups.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "TolvaneCore/base/Saturating.hpp"
#include "TolvaneCore/base/Text.hpp"
#include "TolvaneCore/usage/SessionTotals.hpp"

namespace tolvane {

namespace {

/// Texts by a small number each, in the order first seen.
class Texts {
public:
    // A text already seen keeps its number; each new one gets the next number, starting at 0.
    uint32_t id(std::string_view text) {
        if (auto it = ids_.find(text); it != ids_.end()) return it->second;
        const auto id = static_cast<uint32_t>(texts_.size());
        texts_.emplace_back(text);
        // The key views the stored copy rather than `text`, which may point into a SQLite row that
        // the next step replaces.
        ids_.emplace(texts_.back(), id);
        return id;
    }
    // The id must come from id(); it is int64_t because key slots hold int64_t.
    const std::string& text(int64_t id) const { return texts_[static_cast<size_t>(id)]; }
    /// Each text's place among all of them, byte by byte, by its number.
    std::vector<uint32_t> ranks() const {
        std::vector<uint32_t> byText(texts_.size()), rank(texts_.size());
        for (uint32_t i = 0; i < byText.size(); ++i) byText[i] = i;
        // Example: "b" (0) and "a" (1) sort to byText {1, 0}, so rank[1] = 0 and rank[0] = 1;
        // comparing ranks then orders numbers as their texts would sort.
        std::sort(byText.begin(), byText.end(), [this](uint32_t a, uint32_t b) { return texts_[a] < texts_[b]; });
        for (uint32_t i = 0; i < byText.size(); ++i) rank[byText[i]] = i;
        return rank;
    }

private:
    std::deque<std::string> texts_;  // stays in place, and so do the views the map holds
    std::unordered_map<std::string_view, uint32_t> ids_;
};

std::string_view textAt(sqlite3_stmt* s, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    // NULL reads as an empty view. The length is asked after sqlite3_column_text, so it matches
    // the text form. The view lasts only until the statement steps or resets.
    return text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(s, column))) : std::string_view();
}

// With k dimensions requested, slots k and k + 1 hold the model and the tier.
constexpr size_t kMaxKeys = DimensionInfo::allCases.size() + 2;
using Key = std::array<int64_t, kMaxKeys>;  // the dimensions, the model, the tier; zeros after them

/// Sums per key in one flat table, open addressed: a usage query looks up every one of its rows.
template <class Sums>
class GroupTable {
public:
    using Entry = std::pair<Key, Sums>;

    Sums& operator[](const Key& key) {
        // Keeps at most half the slots in use. The first call grows from no slots to 64; with 32
        // entries, 33 * 2 = 66 > 64 doubles the slots to 128.
        if ((entries_.size() + 1) * 2 > slots_.size()) grow();
        size_t at = hash(key) & mask_;
        while (uint32_t slot = slots_[at]) {
            Entry& entry = entries_[slot - 1];
            if (entry.first == key) return entry.second;
            // Linear probing: a slot holding another key sends the search on to the next slot,
            // wrapping through the mask.
            at = (at + 1) & mask_;
        }
        // emplace_back may move entries, so a returned reference is valid only until the next
        // inserting call.
        entries_.emplace_back(key, Sums{});
        slots_[at] = static_cast<uint32_t>(entries_.size());
        return entries_.back().second;
    }
    const std::vector<Entry>& entries() const { return entries_; }

private:
    static size_t hash(const Key& key) {
        uint64_t h = 0;
        for (int64_t v : key) h = (h ^ static_cast<uint64_t>(v)) * 0x9E3779B97F4A7C15ull;
        // Folds high bits down, since the mask keeps only the low ones.
        return static_cast<size_t>(h ^ (h >> 29));
    }
    void grow() {
        // Slot counts stay powers of two, so size - 1 serves as the mask. Entries keep their
        // places; only the slots are rebuilt.
        slots_.assign(std::max<size_t>(64, slots_.size() * 2), 0);
        mask_ = slots_.size() - 1;
        for (size_t i = 0; i < entries_.size(); ++i) {
            size_t at = hash(entries_[i].first) & mask_;
            while (slots_[at]) at = (at + 1) & mask_;
            slots_[at] = static_cast<uint32_t>(i + 1);
        }
    }

    std::vector<uint32_t> slots_;  // an entry's place plus one; 0 where none is
    std::vector<Entry> entries_;
    size_t mask_ = 0;
};

// These dimensions store a Texts number in their key slot; the others store the value itself.
bool isText(Dimension d) { return d == Dimension::model || d == Dimension::project || d == Dimension::account; }

std::string_view blobAt(sqlite3_stmt* s, int column) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, column));
    // An empty blob reads as an empty view, which unpacks to no totals.
    return bytes ? std::string_view(bytes, static_cast<size_t>(sqlite3_column_bytes(s, column))) : std::string_view();
}

/// Sums summary rows per dimensions, model and tier, and delivers the groups in key order.
class SummaryGrouping {
public:
    // `by` is held by reference and must outlive the grouping.
    SummaryGrouping(SQLiteDB& db, const std::vector<Dimension>& by) : by_(by) {
        perSession_ = std::any_of(by.begin(), by.end(), [](Dimension d) {
            return d == Dimension::project || d == Dimension::account;
        });
        if (!perSession_) return;
        Statement all = db.prepare("SELECT id, COALESCE(project, ''), COALESCE(account, '') FROM sessions");
        // Projects and accounts share the model numbering; a NULL one becomes the empty text.
        while (sqlite3_step(all.stmt()) == SQLITE_ROW)
            sessions_.emplace(sqlite3_column_int64(all.stmt(), 0),
                              std::array{texts_.id(textAt(all.stmt(), 1)), texts_.id(textAt(all.stmt(), 2))});
    }

    /// The project and account of a session, or null when no dimension needs them or the session has
    /// no row (its usage is then left out).
    const std::array<uint32_t, 2>* session(int64_t id) const {
        const auto it = sessions_.find(id);
        return it == sessions_.end() ? nullptr : &it->second;
    }
    bool perSession() const { return perSession_; }

    void add(int64_t day, int64_t agent, std::string_view model, int64_t tier, const std::array<uint32_t, 2>* session,
             const Tokens& tokens, int64_t calls) {
        Key key{};
        const size_t k = by_.size();
        const uint32_t modelID = texts_.id(model);
        for (size_t i = 0; i < k; ++i) {
            switch (by_[i]) {
                case Dimension::day: key[i] = day; break;
                case Dimension::agent: key[i] = agent; break;
                case Dimension::model: key[i] = modelID; break;
                // These cases are reached only in per-session mode, where callers pass a non-null
                // session. An hour dimension leaves its slot at zero, so it never splits groups
                // here.
                case Dimension::project: key[i] = (*session)[0]; break;
                case Dimension::account: key[i] = (*session)[1]; break;
                case Dimension::hour: break;
            }
        }
        // Example: by {day, model} gives the key {day, model, model, tier, 0, …}, so groups with
        // equal dimensions still differ by model and tier.
        key[k] = modelID;
        key[k + 1] = tier;
        Sums& sums = groups_[key];
        sums.tokens += tokens;
        sums.calls = saturatingAdd(sums.calls, calls);
    }

    /// In the order of the keys: numbers by value, texts byte by byte.
    void finish(FunctionRef<void(const SummaryGroup&)> onGroup) {
        const size_t k = by_.size();
        const std::vector<uint32_t> rank = texts_.ranks();
        std::vector<const typename GroupTable<Sums>::Entry*> ordered;
        ordered.reserve(groups_.entries().size());
        for (const auto& g : groups_.entries()) ordered.push_back(&g);
        std::array<bool, kMaxKeys> textAtKey{};
        // The model slot is always text; the tier slot compares as a number.
        for (size_t i = 0; i < k + 2; ++i) textAtKey[i] = i == k || (i < k && isText(by_[i]));
        std::sort(ordered.begin(), ordered.end(), [&](const auto* a, const auto* b) {
            for (size_t i = 0; i < k + 2; ++i) {
                const int64_t x = a->first[i], y = b->first[i];
                if (x == y) continue;
                // Equal slots pass to the next one, so groups order by the dimensions, then model,
                // then tier.
                return textAtKey[i] ? rank[static_cast<size_t>(x)] < rank[static_cast<size_t>(y)] : x < y;
            }
            return false;
        });
        std::vector<std::string> keys;
        const Key* before = nullptr;
        for (const auto* g : ordered) {
            // The sort puts groups of one row next to each other; a new row starts where the first
            // k slots differ from the previous group.
            const bool newRow =
                !before || !std::equal(before->begin(), before->begin() + static_cast<ptrdiff_t>(k), g->first.begin());
            if (newRow) {
                keys.clear();
                for (size_t i = 0; i < k; ++i)
                    keys.push_back(isText(by_[i]) ? texts_.text(g->first[i]) : Text::digits(g->first[i]));
            }
            before = &g->first;
            onGroup(SummaryGroup{newRow ? &keys : nullptr, texts_.text(g->first[k]), g->first[k + 1], g->second.tokens,
                                 g->second.calls});
        }
    }

private:
    struct Sums {
        Tokens tokens;
        int64_t calls = 0;
    };
    const std::vector<Dimension>& by_;
    bool perSession_ = false;
    Texts texts_;  // models, projects and accounts share one numbering
    std::unordered_map<int64_t, std::array<uint32_t, 2>> sessions_;  // id → project, account
    GroupTable<Sums> groups_;
};

}  // namespace

void groupSummaryRows(SQLiteDB& db, Statement& stmt, const std::vector<Dimension>& by,
                      FunctionRef<void(const SummaryGroup&)> onGroup) {
    SummaryGrouping grouping(db, by);
    sqlite3_stmt* s = stmt.stmt();
    // Columns: day, agent, model, tier, the six token sums, calls, and the session id in column
    // 11.
    while (sqlite3_step(s) == SQLITE_ROW) {
        const std::array<uint32_t, 2>* session = nullptr;
        // The session is looked up only in per-session mode; a row whose session has no sessions
        // row is skipped.
        if (grouping.perSession() && !(session = grouping.session(sqlite3_column_int64(s, 11)))) continue;
        grouping.add(sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), textAt(s, 2), sqlite3_column_int64(s, 3),
                     session,
                     Tokens{sqlite3_column_int64(s, 4), sqlite3_column_int64(s, 5), sqlite3_column_int64(s, 6),
                            sqlite3_column_int64(s, 7), sqlite3_column_int64(s, 8), sqlite3_column_int64(s, 9)},
                     sqlite3_column_int64(s, 10));
    }
    grouping.finish(onGroup);
}

// Does no summing: each row becomes one group. A new key row starts whenever day or agent changes,
// so rows of one pair must arrive together to share a key row.
void groupDayRows(Statement& stmt, FunctionRef<void(const SummaryGroup&)> onGroup) {
    sqlite3_stmt* s = stmt.stmt();
    std::vector<std::string> keys;
    int64_t day = 0, agent = 0;
    // `any` lets the first row start a key row even when its day and agent are both 0.
    bool any = false;
    std::string model;
    while (sqlite3_step(s) == SQLITE_ROW) {
        const int64_t rowDay = sqlite3_column_int64(s, 0), rowAgent = sqlite3_column_int64(s, 1);
        const bool newRow = !any || rowDay != day || rowAgent != agent;
        if (newRow) {
            keys = {Text::digits(rowDay), Text::digits(rowAgent)};
            day = rowDay;
            agent = rowAgent;
            any = true;
        }
        // Copied because the row's text ends at the next step; the group refers to this buffer,
        // which the next row overwrites.
        model.assign(textAt(s, 2));
        const Tokens tokens{sqlite3_column_int64(s, 4), sqlite3_column_int64(s, 5), sqlite3_column_int64(s, 6),
                            sqlite3_column_int64(s, 7), sqlite3_column_int64(s, 8), sqlite3_column_int64(s, 9)};
        onGroup(SummaryGroup{newRow ? &keys : nullptr, model, sqlite3_column_int64(s, 3), tokens,
                             sqlite3_column_int64(s, 10)});
    }
}

void groupSessionTotals(SQLiteDB& db, Statement& stmt, const std::vector<Dimension>& by,
                        FunctionRef<void(const SummaryGroup&)> onGroup) {
    SummaryGrouping grouping(db, by);
    sqlite3_stmt* s = stmt.stmt();
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const std::array<uint32_t, 2>* session = nullptr;
        if (grouping.perSession() && !(session = grouping.session(sqlite3_column_int64(s, 0)))) continue;
        const int64_t agent = sqlite3_column_int64(s, 1);
        if (!unpackSessionTotals(blobAt(s, 2), [&](std::string_view model, int64_t tier, const Tokens& t, int64_t calls) {
                // Day is 0: totals cover a session's whole life, so a day dimension gathers them
                // into one group.
                grouping.add(0, agent, model, tier, session, t, calls);
            }))
            throw Error("damaged session totals");
    }
    // Any ending other than SQLITE_DONE is a SQLite error, thrown before any group is delivered.
    if (rc != SQLITE_DONE) throw SQLiteError(sqlite3_errmsg(db.handle()));
    grouping.finish(onGroup);
}

void groupSummarySessions(SQLiteDB& db, Statement& stmt, FunctionRef<void(const SessionGroup&)> onGroup) {
    // Prepared once, then reset and rebound for each new session id.
    Statement lookup = db.prepare(
        "SELECT agent, sid, COALESCE(project, ''), COALESCE(title, ''), account, source FROM sessions WHERE id=?");
    sqlite3_stmt* l = lookup.stmt();
    // Account and source keep NULL as none, while project and title turn NULL into empty text.
    const auto optionalText = [](sqlite3_stmt* st, int column) -> std::optional<std::string> {
        if (sqlite3_column_type(st, column) == SQLITE_NULL) return std::nullopt;
        return std::string(textAt(st, column));
    };
    struct PerModel {
        uint32_t model;
        int64_t tier;
        Tokens tokens;
        int64_t calls;
        double firstTS, lastTS;
    };
    struct Session {
        SessionRow row;
        std::vector<PerModel> models;
    };
    Texts models;
    std::vector<Session> sessions;
    std::unordered_map<int64_t, int64_t> index;  // id → place in `sessions`, or -1 without a row
    sqlite3_stmt* s = stmt.stmt();
    // Columns: session id, model, tier, six token sums, calls, first and last timestamp. A linear
    // search finds the model and tier among the session's few pairs.
    const auto addRow = [&](Session& session) {
        const uint32_t model = models.id(textAt(s, 1));
        const int64_t tier = sqlite3_column_int64(s, 2);
        auto& perModel = session.models;
        auto m = std::find_if(perModel.begin(), perModel.end(),
                              [&](const PerModel& p) { return p.model == model && p.tier == tier; });
        const double first = sqlite3_column_double(s, 10), last = sqlite3_column_double(s, 11);
        if (m == perModel.end()) m = perModel.insert(perModel.end(), PerModel{model, tier, {}, 0, first, last});
        m->tokens += Tokens{sqlite3_column_int64(s, 3), sqlite3_column_int64(s, 4), sqlite3_column_int64(s, 5),
                            sqlite3_column_int64(s, 6), sqlite3_column_int64(s, 7), sqlite3_column_int64(s, 8)};
        m->calls = saturatingAdd(m->calls, sqlite3_column_int64(s, 9));
        m->firstTS = std::min(m->firstTS, first);
        m->lastTS = std::max(m->lastTS, last);
    };
    int64_t lastID = 0, last = -1;  // the rows come by session: most rows need no look-up
    bool any = false;
    while (sqlite3_step(s) == SQLITE_ROW) {
        const int64_t id = sqlite3_column_int64(s, 0);
        // `any` keeps a first row with id 0 from being read as a repeat of the previous session.
        if (any && id == lastID) {
            if (last < 0) continue;
            addRow(sessions[static_cast<size_t>(last)]);
            continue;
        }
        // A session whose rows return later is found in the index rather than looked up again; an
        // id without a row stays at -1, and its rows are left out.
        auto [it, inserted] = index.try_emplace(id, -1);
        if (inserted) {
            sqlite3_reset(l);
            sqlite3_bind_int64(l, 1, id);
            if (sqlite3_step(l) == SQLITE_ROW) {
                SessionRow row;
                row.id = id;
                const int64_t agent = sqlite3_column_int64(l, 0);
                // Agent 2 is codex, 3 is gemini, and any other value is taken as claude.
                row.agent = agent == 2 ? Agent::codex : agent == 3 ? Agent::gemini : Agent::claude;
                row.sid = std::string(textAt(l, 1));
                row.project = std::string(textAt(l, 2));
                row.title = std::string(textAt(l, 3));
                row.account = optionalText(l, 4);
                row.source = optionalText(l, 5);
                it->second = static_cast<int64_t>(sessions.size());
                sessions.push_back(Session{std::move(row), {}});
            }
        }
        any = true;
        lastID = id;
        last = it->second;
        if (last >= 0) addRow(sessions[static_cast<size_t>(last)]);
    }
    // Sessions are delivered by id; inside each, pairs order by model text byte by byte, then by
    // tier.
    std::sort(sessions.begin(), sessions.end(), [](const Session& a, const Session& b) { return a.row.id < b.row.id; });
    for (Session& session : sessions) {
        std::sort(session.models.begin(), session.models.end(), [&](const PerModel& a, const PerModel& b) {
            return a.model != b.model ? models.text(a.model) < models.text(b.model) : a.tier < b.tier;
        });
        for (const PerModel& m : session.models)
            onGroup(SessionGroup{session.row, models.text(m.model), m.tier, m.tokens, m.calls, m.firstTS, m.lastTS});
    }
}

}  // namespace tolvane
