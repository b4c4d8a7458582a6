// The whole ingestion pipeline (discovery, rescan plan, parallel scan, store writes) over a synthetic
// home folder with the logs of all three tools, against ceilings measured in the same run:
//   - discovery: a find-like walk of the same folders with one stat per entry;
//   - reading: every file read whole with read(), cat-like, on the same number of threads;
//   - line splitting: every file split into lines by the line reader (archives decompressed);
//   - scanning: the three scanners over every file without the store;
//   - store: the scan results applied one after another without scanning;
//   - store floor: the least any writer of the database has to do for the same results (each
//     distinct event inserted once in key order, indexes built after), which bounds a cold index
//     from below whatever the number of cores.
// All ceilings but discovery and the store use the indexer's pool of threads, as the index does.
// Figures: a cold index into an empty database, a rescan with nothing changed, and a rescan after
// appending to 1% of the logs.
//
// Usage: ingest_bench [--mb N] [--files N] [--write-corpus DIR]   (defaults: 1024 MB in 3000 files)
// --write-corpus writes the synthetic home folder into DIR (a sandbox root for `tolvane-cli --root`)
// and stops, for measuring the command-line tool on the same corpus.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "TolvaneCore/base/FastTime.hpp"
#include "TolvaneCore/base/TimeZone.hpp"
#include "TolvaneCore/usage/ClaudeScanner.hpp"
#include "TolvaneCore/usage/CodexScanner.hpp"
#include "TolvaneCore/usage/GeminiScanner.hpp"
#include "TolvaneCore/usage/Indexer.hpp"
#include "TolvaneCore/usage/LineSource.hpp"
#include "TolvaneCore/platform/ParallelFor.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"
#include "bench/BenchTiming.hpp"
#include "bench/SyntheticCorpus.hpp"

using namespace tolvane;

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

size_t flag(int argc, char** argv, const char* name, size_t fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            long value = std::strtol(argv[i + 1], nullptr, 10);
            if (value > 0) return static_cast<size_t>(value);
        }
    }
    return fallback;
}

/// find-like: every entry of the trees, one stat each.
size_t findWalk(const std::string& root) {
    size_t entries = 0;
    std::vector<std::string> pending{root};
    while (!pending.empty()) {
        std::string path = std::move(pending.back());
        pending.pop_back();
        DIR* dir = ::opendir(path.c_str());
        if (dir == nullptr) continue;
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            struct stat st {};
            if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            ++entries;
            if (S_ISDIR(st.st_mode)) pending.push_back(path + "/" + entry->d_name);
        }
        ::closedir(dir);
    }
    return entries;
}

size_t readWhole(const std::string& path, std::vector<char>& buffer) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    size_t total = 0;
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) total += static_cast<size_t>(n);
    ::close(fd);
    return total;
}

FileScanResult scanOne(const FileTask& task) {
    static const CodexScanner::RootOf same = [](const std::string& sid) { return sid; };
    switch (task.agent) {
        case Agent::claude:
            return ClaudeScanner::scan(task);
        case Agent::codex:
            return CodexScanner::scan(task, same);
        case Agent::gemini:
            return GeminiScanner::scan(task);
    }
    return {};
}

void removeDatabase(const std::string& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

/// The least any writer of this database has to do for these results: each distinct event once, in
/// key order, into an empty events table by one plain INSERT statement in one transaction, then the
/// event indexes built and the log checkpointed as a first index ends. No file or session rows, no
/// merging of copies: a floor, not a way to store.
double storeFloor(const std::vector<FileScanResult>& results, const std::string& databasePath) {
    struct Row {
        int agent;
        const UsageEvent* event;
        int64_t file;
    };
    UsageStore store(databasePath);  // creates the schema
    auto start = std::chrono::steady_clock::now();
    if (!store.deferEventIndexes()) throw std::runtime_error("the floor needs an empty database");
    std::vector<Row> rows;
    for (size_t f = 0; f < results.size(); ++f) {
        for (const UsageEvent& e : results[f].events) rows.push_back({rawValue(results[f].task.agent), &e, int64_t(f) + 1});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.agent != b.agent ? a.agent < b.agent : a.event->key < b.event->key;
    });
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    bool ok = sqlite3_open(databasePath.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, "PRAGMA synchronous=NORMAL; BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "INSERT INTO events VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr) == SQLITE_OK;
    const TimeZone zone = TimeZone::current();
    for (size_t i = 0; ok && i < rows.size(); ++i) {
        if (i > 0 && rows[i].agent == rows[i - 1].agent && rows[i].event->key == rows[i - 1].event->key) continue;
        const UsageEvent& e = *rows[i].event;
        sqlite3_bind_int(insert, 1, rows[i].agent);
        sqlite3_bind_int64(insert, 2, e.key);
        sqlite3_bind_int64(insert, 3, rows[i].file);
        sqlite3_bind_int64(insert, 4, rows[i].file);
        sqlite3_bind_double(insert, 5, e.timestamp);
        sqlite3_bind_int(insert, 6, FastTime::dayKey(e.timestamp, zone));
        sqlite3_bind_text(insert, 7, e.model.c_str(), -1, SQLITE_STATIC);
        const int64_t counts[] = {e.tokens.input, e.tokens.output, e.tokens.cacheRead, e.tokens.cacheWrite,
                                  e.tokens.cacheWrite1h, e.tokens.reasoning};
        for (int c = 0; c < 6; ++c) sqlite3_bind_int64(insert, 8 + c, counts[c]);
        ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    if (!ok) throw std::runtime_error("the floor's insert failed");
    store.buildEventIndexes();
    return seconds(start);
}

void line(const char* figure, double secondsTaken, const std::string& detail) {
    std::printf("  %-34s %9.1f ms  %s\n", figure, secondsTaken * 1e3, detail.c_str());
}

std::string format(const char* pattern, double a, double b = 0, double c = 0) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, a, b, c);
    return buffer;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t megabytes = flag(argc, argv, "--mb", 1024);
    const size_t fileCount = flag(argc, argv, "--files", 3000);

    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--write-corpus") != 0) continue;
        synthetic::CorpusShape shape;
        shape.totalBytes = megabytes * (1u << 20);
        shape.fileCount = fileCount;
        synthetic::Corpus corpus = synthetic::writeCorpus(argv[i + 1], shape);
        std::printf("wrote %lld files, %lld usage lines into %s\n", static_cast<long long>(corpus.files()),
                    static_cast<long long>(corpus.usageLines()), argv[i + 1]);
        return 0;
    }

    synthetic::ScratchDir scratch("tolvane-ingest-bench");
    const std::string home = scratch.path() + "/home";
    synthetic::CorpusShape shape;
    shape.totalBytes = megabytes * (1u << 20);
    shape.fileCount = fileCount;
    auto generateStart = std::chrono::steady_clock::now();
    synthetic::Corpus corpus = synthetic::writeCorpus(home, shape);
    const double generateSeconds = seconds(generateStart);

    Locations loc = Locations::sandbox(home);
    loc.appSupport = scratch.path() + "/db";
    const std::vector<Indexer::Found> found = Indexer::discover(loc, static_cast<double>(std::time(nullptr)));
    const std::vector<FileTask> tasks = Indexer::plan(found, {});
    int64_t diskBytes = 0;
    for (const auto& f : found) diskBytes += f.size;
    const double mb = static_cast<double>(diskBytes) / 1e6;
    const size_t threads = parallelThreads(tasks.size());

    std::printf("ingest_bench: %zu files, %.1f MB on disk (Claude Code %zu files %.1f MB, Codex %zu files %.1f MB "
                "before compression, Gemini CLI %zu files %.1f MB), %lld usage lines; generated in %.1f s; "
                "%zu threads; page cache warm\n",
                found.size(), mb, corpus.claude.files.size(), static_cast<double>(corpus.claude.bytes) / 1e6,
                corpus.codex.files.size(), static_cast<double>(corpus.codex.bytes) / 1e6, corpus.gemini.files.size(),
                static_cast<double>(corpus.gemini.bytes) / 1e6, static_cast<long long>(corpus.usageLines()),
                generateSeconds, threads);
    if (static_cast<int64_t>(found.size()) != corpus.files()) {
        std::fprintf(stderr, "discovered %zu files of %lld written\n", found.size(),
                     static_cast<long long>(corpus.files()));
        return 1;
    }

    // Ceilings.
    const std::vector<std::string> roots = {home + "/.claude/projects", home + "/.codex", home + "/.gemini/tmp"};
    size_t sink = 0;
    const double tFind = bench::bestSeconds(5, [&] {
        for (const auto& root : roots) sink += findWalk(root);
    });
    const double tDiscover = bench::bestSeconds(5, [&] { sink += Indexer::discover(loc, 2e9).size(); });
    auto readAll = [&] {
        std::atomic<int64_t> bytes{0};
        parallelFor(tasks.size(), [&](size_t i) {
            thread_local std::vector<char> buffer(1 << 20);
            bytes += static_cast<int64_t>(readWhole(tasks[i].path, buffer));
        });
        if (bytes != diskBytes) throw std::runtime_error("read fewer bytes than the files hold");
        sink += static_cast<size_t>(bytes);
    };
    readAll();  // warm the page cache
    const double tRead = bench::bestSeconds(3, readAll);
    std::atomic<int64_t> lines{0};
    const double tSplit = bench::bestSeconds(3, [&] {
        lines = 0;
        parallelFor(tasks.size(), [&](size_t i) {
            int64_t n = 0;
            if (tasks[i].path.ends_with(".zst")) {
                LineSource::forEachZstdLine(tasks[i].path, false, [&](std::string_view, bool) { ++n; });
            } else {
                LineSource::forEachPlainLine(tasks[i].path, 0, [&](std::string_view, int64_t) { ++n; });
            }
            lines += n;
        });
    });
    std::atomic<int64_t> scannedEvents{0};
    const double tScan = bench::bestSeconds(3, [&] {
        scannedEvents = 0;
        parallelFor(tasks.size(), [&](size_t i) { scannedEvents += static_cast<int64_t>(scanOne(tasks[i]).events.size()); });
    });
    std::vector<FileScanResult> results(tasks.size());
    parallelFor(tasks.size(), [&](size_t i) { results[i] = scanOne(tasks[i]); });
    double tApply = 1e300;
    for (int round = 0; round < 2; ++round) {  // each into a new database
        removeDatabase(loc.appSupport);
        UsageStore store(loc.databasePath());
        auto start = std::chrono::steady_clock::now();
        for (const auto& r : results) store.apply(r);
        tApply = std::min(tApply, seconds(start));
    }
    double tFloor = 1e300;
    for (int round = 0; round < 2; ++round) {
        removeDatabase(loc.appSupport);
        tFloor = std::min(tFloor, storeFloor(results, loc.databasePath()));
    }
    results.clear();
    results.shrink_to_fit();

    // Cold index into an empty database (best of two, each into a new database).
    IndexSummary cold;
    double tCold = 1e300;
    for (int round = 0; round < 2; ++round) {
        removeDatabase(loc.appSupport);
        UsageStore store(loc.databasePath());
        Indexer indexer(store, loc);
        auto start = std::chrono::steady_clock::now();
        auto summary = indexer.run();
        double t = seconds(start);
        if (!summary || summary->filesScanned != static_cast<int64_t>(tasks.size()) || !summary->errors.empty()) {
            std::fprintf(stderr, "cold index: unexpected summary\n");
            return 1;
        }
        if (t < tCold) {
            tCold = t;
            cold = *summary;
        }
    }

    // Rescans over the database of the last cold index.
    UsageStore store(loc.databasePath());
    Indexer indexer(store, loc);
    int64_t unchangedScanned = -1;
    const double tWarm = bench::bestSeconds(5, [&] { unchangedScanned = indexer.run()->filesScanned; });

    // Append to 1% of the plain logs (Claude Code and Codex alternately), about 64 KB each.
    const size_t growCount = std::max<size_t>(1, (corpus.claude.files.size() + corpus.codexPlain.size()) / 100);
    synthetic::Rng rng(99);
    synthetic::GeneratedLogs appended;
    std::string text;
    double tAppend = 1e300;
    IndexSummary grown;
    for (int round = 0; round < 3; ++round) {
        appended = {};
        for (size_t k = 0; k < growCount; ++k) {
            text.clear();
            std::string path;
            if (k % 2 == 1 && !corpus.codexPlain.empty()) {
                path = corpus.codexPlain[rng.below(corpus.codexPlain.size())];
                synthetic::appendCodexRollout(text, rng, 64 * 1024, "appended-session", "/home/dev/work/bench",
                                              appended);
            } else {
                path = corpus.claude.files[rng.below(corpus.claude.files.size())];
                synthetic::appendClaudeSession(text, rng, 64 * 1024, "appended-session", "/home/dev/work/bench",
                                               appended);
            }
            std::ofstream(path, std::ios::binary | std::ios::app).write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        auto start = std::chrono::steady_clock::now();
        auto summary = indexer.run();
        double t = seconds(start);
        if (summary && t < tAppend) {
            tAppend = t;
            grown = *summary;
        }
    }

    const double events = static_cast<double>(cold.eventsRead);
    std::printf("ceilings (same run):\n");
    line("find-like walk, stat each entry", tFind, "");
    line("read every file (cat-like)", tRead, format("%.0f MB/s", mb / tRead));
    line("split every file into lines", tSplit, format("%.0f MB/s, %.0f lines", mb / tSplit, static_cast<double>(lines)));
    line("scan every file, no store", tScan,
         format("%.0f MB/s, %.0f events/s", mb / tScan, static_cast<double>(scannedEvents) / tScan));
    line("apply every result, no scan", tApply, format("%.0f events/s", events / tApply));
    line("store floor, no scan", tFloor,
         format("%.0f events/s; distinct events sorted, one INSERT, indexes after; %.2fx the scan", events / tFloor,
                tFloor / tScan));
    std::printf("figures:\n");
    line("discovery", tDiscover, format("%.2fx the find-like walk", tDiscover / tFind));
    line("cold index, empty database", tCold,
         format("%.0f MB/s, %.0f events/s; %.2fx the line split", mb / tCold, events / tCold, tCold / tSplit) +
             format(", %.2fx the read, %.2fx scan-only, %.2fx scan+apply serial", tCold / tRead, tCold / tScan,
                    tCold / (tScan + tApply)) +
             format(", %.2fx the store floor", tCold / tFloor));
    line("rescan, nothing changed", tWarm,
         format("%.2fx the find-like walk (%.0f files scanned)", tWarm / tFind, static_cast<double>(unchangedScanned)));
    line("rescan after appending to 1%", tAppend,
         format("%.0f files, %.2f MB appended; %.2fx the unchanged rescan", static_cast<double>(grown.filesScanned),
                static_cast<double>(grown.bytesScanned) / 1e6, tAppend / tWarm) +
             format("; %.1f ms per appended MB vs %.1f ms per MB cold",
                    (tAppend - tWarm) * 1e3 / (static_cast<double>(grown.bytesScanned) / 1e6), tCold * 1e3 / mb));
    return sink == 0 ? 1 : 0;
}
