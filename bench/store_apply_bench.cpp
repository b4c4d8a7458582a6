// Write throughput of UsageStore::apply on a first index, against a baseline measured in the same
// run: the same event rows (day keys computed before the clock starts) inserted through one bare
// prepared INSERT, without upsert clauses and without file or session rows, in one transaction per
// file, into a database of the same schema and connection settings.
//
// Usage: store_apply_bench [scale]   (default 1: 20,000 one-event files, 500 files of 100 events,
//                                     10 files of 10,000 events)
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TolvaneCore/base/FastTime.hpp"
#include "TolvaneCore/base/TimeZone.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"
#include "bench/BenchTiming.hpp"
#include "bench/SyntheticLogs.hpp"

using namespace tolvane;

namespace {

// Each file gets one session and `eventsPerFile` events. The recorded size is 4096 bytes per event
// (10,000 events give 40,960,000), and newOffset equals that size. One timestamp runs across all
// files, rising 7.25 s per event from 1,700,000,000, so the times never repeat.
std::vector<FileScanResult> makeResults(int files, int eventsPerFile, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<FileScanResult> results(static_cast<size_t>(files));
    double ts = 1'700'000'000;
    for (int f = 0; f < files; ++f) {
        FileScanResult& r = results[static_cast<size_t>(f)];
        r.task.path = "/home/dev/.claude/projects/bench/" + std::to_string(f) + ".jsonl";
        r.task.agent = Agent::claude;
        r.task.size = 4096L * eventsPerFile;
        r.task.mtime = ts;
        r.newOffset = r.task.size;
        r.replaceExisting = true;
        const std::string sid = "session-" + std::to_string(f);
        SessionPatch patch(sid);
        patch.project = "/home/dev/work/bench";
        patch.title = "Benchmark session " + std::to_string(f);
        patch.titleRank = 0;
        r.sessions.emplace(sid, patch);
        r.events.reserve(static_cast<size_t>(eventsPerFile));
        for (int e = 0; e < eventsPerFile; ++e) {
            UsageEvent ev;
            // Keys are random 64-bit values, so inserts land all over the key range.
            ev.key = static_cast<int64_t>(rng());  // FNV keys are spread over the whole range
            ev.session = sid;
            ev.timestamp = ts += 7.25;
            // Events 0, 5, 10, … of each file use the first model; the others use the second.
            ev.model = (e % 5 == 0) ? "claude-haiku-4-5-20251001" : "claude-sonnet-4-5-20250929";
            ev.tokens.input = static_cast<int64_t>(rng() % 5000);
            ev.tokens.output = static_cast<int64_t>(rng() % 2000);
            ev.tokens.cacheRead = static_cast<int64_t>(rng() % 200000);
            ev.tokens.cacheWrite = static_cast<int64_t>(rng() % 20000);
            r.events.push_back(std::move(ev));
        }
    }
    return results;
}

// Both SQLITE_OK and SQLITE_DONE count as success. Any other code prints the connection's error
// message and ends the process.
void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// The store is opened, and its schema created, before the clock starts. Each apply must report
// exactly as many events as the file holds.
double timeStore(const std::string& path, const std::vector<FileScanResult>& results) {
    UsageStore store(path);
    const auto start = std::chrono::steady_clock::now();
    for (const auto& r : results) {
        if (store.apply(r) != static_cast<int>(r.events.size())) {
            std::fprintf(stderr, "apply failed\n");
            std::exit(1);
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double timeBaseline(const std::string& path, const std::vector<FileScanResult>& results) {
    { UsageStore schema(path); }  // the same tables, indexes and file settings
    // the same day keys as the store writes, computed before the clock starts
    const TimeZone zone = TimeZone::current();
    std::vector<std::vector<int>> days;
    for (const auto& r : results) {
        days.emplace_back();
        for (const auto& e : r.events) days.back().push_back(FastTime::dayKey(e.timestamp, zone));
    }
    SQLiteDB db(path);
    db.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY;");
    Statement insert = db.prepare(
        "INSERT INTO events(agent,key,file_id,session_id,ts,day,model,input,output,cache_read,cache_write,"
        "cache_write_1h,reasoning) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)");
    sqlite3_stmt* st = insert.stmt();
    const auto start = std::chrono::steady_clock::now();
    int64_t file = 0;
    for (const auto& r : results) {
        const std::vector<int>& day = days[static_cast<size_t>(file)];
        ++file;
        // One IMMEDIATE transaction per file matches the store's batching: the 20,000 one-event
        // files mean 20,000 commits in both measurements.
        db.exec("BEGIN IMMEDIATE");
        for (size_t i = 0; i < r.events.size(); ++i) {
            const UsageEvent& e = r.events[i];
            // The statement is reset before it is bound again, because a stepped statement cannot
            // be rebound while it is still active.
            sqlite3_reset(st);
            // The agent column is bound to the constant 1 for every row.
            sqlite3_bind_int(st, 1, 1);
            sqlite3_bind_int64(st, 2, e.key);
            // `file` has already been incremented, so file_id and session_id both run 1, 2, 3, …
            // in file order.
            sqlite3_bind_int64(st, 3, file);
            sqlite3_bind_int64(st, 4, file);
            sqlite3_bind_double(st, 5, e.timestamp);
            sqlite3_bind_int(st, 6, day[i]);
            // SQLITE_STATIC is enough because e.model outlives the step that reads it.
            sqlite3_bind_text(st, 7, e.model.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int64(st, 8, e.tokens.input);
            sqlite3_bind_int64(st, 9, e.tokens.output);
            sqlite3_bind_int64(st, 10, e.tokens.cacheRead);
            sqlite3_bind_int64(st, 11, e.tokens.cacheWrite);
            // makeResults never sets these two token fields, so whatever value UsageEvent starts
            // them with is bound here.
            sqlite3_bind_int64(st, 12, e.tokens.cacheWrite1h);
            sqlite3_bind_int64(st, 13, e.tokens.reasoning);
            check(sqlite3_step(st), db.handle());
        }
        db.exec("COMMIT");
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    // The count parser is reused for the scale factor, with a default of 1.
    const int scale = static_cast<int>(bench::megabytesArgument(argc, argv, 1));
    synthetic::ScratchDir dir("tolvane-store-bench");
    struct Shape {
        int files, eventsPerFile;
    };
    // At scale 1 the three shapes hold 20,000, 50,000 and 100,000 events.
    const Shape shapes[] = {{20'000 * scale, 1}, {500 * scale, 100}, {10 * scale, 10'000}};
    constexpr int runs = 3;

    std::printf("store_apply_bench: UsageStore::apply on a fresh database against bare prepared INSERTs\n");
    std::printf("(one transaction per file in both; best of %d runs; ratio = apply time / baseline time)\n\n", runs);
    std::printf("%12s %8s %10s %16s %16s %8s\n", "events/file", "files", "events", "apply ev/s", "baseline ev/s", "ratio");
    int run = 0;
    for (const auto& shape : shapes) {
        // The seed is 42 plus the events per file: 43, 142 and 10,042.
        const auto results = makeResults(shape.files, shape.eventsPerFile, 42 + static_cast<uint64_t>(shape.eventsPerFile));
        const double events = static_cast<double>(shape.files) * shape.eventsPerFile;
        double bestStore = 1e300, bestBase = 1e300;
        for (int i = 0; i < runs; ++i) {
            // Every run, store or baseline, writes to a database file of its own, so none of them
            // adds rows to an earlier run's data.
            const std::string stem = dir.path() + "/run" + std::to_string(run++);
            bestStore = std::min(bestStore, timeStore(stem + "-store.sqlite", results));
            bestBase = std::min(bestBase, timeBaseline(stem + "-base.sqlite", results));
        }
        // A ratio above 1 means apply took longer than the bare inserts; both rates divide the
        // same event count.
        std::printf("%12d %8d %10.0f %16.0f %16.0f %8.2f\n", shape.eventsPerFile, shape.files, events, events / bestStore,
                    events / bestBase, bestStore / bestBase);
    }
    return 0;
}
