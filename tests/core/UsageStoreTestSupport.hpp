#pragma once
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "tests/core/TempFiles.hpp"
#include "TolvaneCore/base/SQLite.hpp"
#include "TolvaneCore/usage/ScanTypes.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"

namespace tolvane::store_testing {

using Rows = std::vector<std::vector<std::string>>;

/// Every row of a query on a separate connection, each column as text ("NULL" for NULL).
inline Rows rows(const std::string& path, const std::string& sql) {
    SQLiteDB db(path);
    Statement st = db.prepare(sql);
    Rows out;
    while (sqlite3_step(st.stmt()) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(st.stmt()); ++i) {
            const auto* text = sqlite3_column_text(st.stmt(), i);
            row.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        out.push_back(std::move(row));
    }
    return out;
}

inline Tokens tokens(int64_t input, int64_t output, int64_t cacheRead = 0, int64_t cacheWrite = 0, int64_t cacheWrite1h = 0,
                     int64_t reasoning = 0) {
    Tokens t;
    t.input = input;
    t.output = output;
    t.cacheRead = cacheRead;
    t.cacheWrite = cacheWrite;
    t.cacheWrite1h = cacheWrite1h;
    t.reasoning = reasoning;
    return t;
}

inline UsageEvent ev(int64_t key, const std::string& sid, double ts, const std::string& model, Tokens t) {
    UsageEvent e;
    e.key = key;
    e.session = sid;
    e.timestamp = ts;
    e.model = model;
    e.tokens = t;
    return e;
}

inline SessionPatch patch(const std::string& sid) { return SessionPatch(sid); }

inline FileScanResult result(const std::string& path, std::vector<UsageEvent> events, std::vector<SessionPatch> patches = {},
                             bool replaceExisting = false, Agent agent = Agent::claude) {
    FileScanResult r;
    r.task.path = path;
    r.task.agent = agent;
    r.task.size = 1000;
    r.task.mtime = 1700000000.5;
    r.newOffset = 1000;
    r.replaceExisting = replaceExisting;
    r.events = std::move(events);
    for (auto& p : patches) r.sessions[p.sid] = std::move(p);
    return r;
}

/// A fresh database path in a folder that does not exist yet.
inline std::string freshDatabasePath(const std::string& name) {
    return temp_files::freshFolder(name) + "/data/usage.sqlite";
}

}  // namespace tolvane::store_testing
