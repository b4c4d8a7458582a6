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

namespace tolvane {

namespace {

/// Texts by a small number each, in the order first seen.
class Texts {
public:
    uint32_t id(std::string_view text) {
        if (auto it = ids_.find(text); it != ids_.end()) return it->second;
        const auto id = static_cast<uint32_t>(texts_.size());
        texts_.emplace_back(text);
        ids_.emplace(texts_.back(), id);
        return id;
    }
    const std::string& text(int64_t id) const { return texts_[static_cast<size_t>(id)]; }

private:
    std::deque<std::string> texts_;  // stays in place, and so do the views the map holds
    std::unordered_map<std::string_view, uint32_t> ids_;
};

std::string_view textAt(sqlite3_stmt* s, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(s, column))) : std::string_view();
}

constexpr size_t kMaxKeys = DimensionInfo::allCases.size() + 2;
using Key = std::array<int64_t, kMaxKeys>;  // the dimensions, the model, the tier; zeros after them

struct KeyHash {
    size_t operator()(const Key& key) const {
        uint64_t h = 1469598103934665603ull;
        for (int64_t v : key) h = (h ^ static_cast<uint64_t>(v)) * 1099511628211ull + (h >> 29);
        return static_cast<size_t>(h);
    }
};

bool isText(Dimension d) { return d == Dimension::model || d == Dimension::project || d == Dimension::account; }

}  // namespace

void groupSummaryRows(SQLiteDB& db, Statement& stmt, const std::vector<Dimension>& by,
                      FunctionRef<void(const SummaryGroup&)> onGroup) {
    const bool perSession = std::any_of(by.begin(), by.end(), [](Dimension d) {
        return d == Dimension::project || d == Dimension::account;
    });
    Texts texts;  // models, projects and accounts share one numbering
    std::unordered_map<int64_t, std::array<uint32_t, 2>> sessions;  // id → project, account
    if (perSession) {
        Statement all = db.prepare("SELECT id, COALESCE(project, ''), COALESCE(account, '') FROM sessions");
        while (sqlite3_step(all.stmt()) == SQLITE_ROW)
            sessions.emplace(sqlite3_column_int64(all.stmt(), 0),
                             std::array{texts.id(textAt(all.stmt(), 1)), texts.id(textAt(all.stmt(), 2))});
    }
    struct Sums {
        Tokens tokens;
        int64_t calls = 0;
    };
    std::unordered_map<Key, Sums, KeyHash> groups;
    sqlite3_stmt* s = stmt.stmt();
    const size_t k = by.size();
    while (sqlite3_step(s) == SQLITE_ROW) {
        const std::array<uint32_t, 2>* session = nullptr;
        if (perSession) {
            const auto it = sessions.find(sqlite3_column_int64(s, 11));
            if (it == sessions.end()) continue;
            session = &it->second;
        }
        Key key{};
        for (size_t i = 0; i < k; ++i) {
            switch (by[i]) {
                case Dimension::day: key[i] = sqlite3_column_int64(s, 0); break;
                case Dimension::agent: key[i] = sqlite3_column_int64(s, 1); break;
                case Dimension::model: key[i] = texts.id(textAt(s, 2)); break;
                case Dimension::project: key[i] = (*session)[0]; break;
                case Dimension::account: key[i] = (*session)[1]; break;
                case Dimension::hour: break;
            }
        }
        key[k] = texts.id(textAt(s, 2));
        key[k + 1] = sqlite3_column_int64(s, 3);
        Sums& sums = groups[key];
        sums.tokens += Tokens{sqlite3_column_int64(s, 4), sqlite3_column_int64(s, 5), sqlite3_column_int64(s, 6),
                              sqlite3_column_int64(s, 7), sqlite3_column_int64(s, 8), sqlite3_column_int64(s, 9)};
        sums.calls = saturatingAdd(sums.calls, sqlite3_column_int64(s, 10));
    }
    // In the order of the keys: numbers by value, texts byte by byte.
    std::vector<const std::pair<const Key, Sums>*> ordered;
    ordered.reserve(groups.size());
    for (const auto& g : groups) ordered.push_back(&g);
    const auto textAtKey = [&](size_t i) { return i == k || (i < k && isText(by[i])); };
    std::sort(ordered.begin(), ordered.end(), [&](const auto* a, const auto* b) {
        for (size_t i = 0; i < k + 2; ++i) {
            const int64_t x = a->first[i], y = b->first[i];
            if (x == y) continue;
            return textAtKey(i) ? texts.text(x) < texts.text(y) : x < y;
        }
        return false;
    });
    std::vector<std::string> keys;
    const Key* before = nullptr;
    for (const auto* g : ordered) {
        const bool newRow = !before || !std::equal(before->begin(), before->begin() + static_cast<ptrdiff_t>(k), g->first.begin());
        if (newRow) {
            keys.clear();
            for (size_t i = 0; i < k; ++i)
                keys.push_back(isText(by[i]) ? texts.text(g->first[i]) : Text::digits(g->first[i]));
        }
        before = &g->first;
        onGroup(SummaryGroup{newRow ? &keys : nullptr, texts.text(g->first[k]), g->first[k + 1], g->second.tokens,
                             g->second.calls});
    }
}

void groupSummarySessions(SQLiteDB& db, Statement& stmt, FunctionRef<void(const SessionGroup&)> onGroup) {
    Statement lookup = db.prepare(
        "SELECT agent, sid, COALESCE(project, ''), COALESCE(title, ''), account, source FROM sessions WHERE id=?");
    sqlite3_stmt* l = lookup.stmt();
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
        if (any && id == lastID) {
            if (last < 0) continue;
            addRow(sessions[static_cast<size_t>(last)]);
            continue;
        }
        auto [it, inserted] = index.try_emplace(id, -1);
        if (inserted) {
            sqlite3_reset(l);
            sqlite3_bind_int64(l, 1, id);
            if (sqlite3_step(l) == SQLITE_ROW) {
                SessionRow row;
                row.id = id;
                const int64_t agent = sqlite3_column_int64(l, 0);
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
