#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <latch>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TolvaneCore/base/FastTime.hpp"
#include "TolvaneCore/base/Hash.hpp"
#include "TolvaneCore/usage/Indexer.hpp"
#include "TolvaneCore/base/SQLite.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"
#include "tests/core/TestFiles.hpp"

using namespace tolvane;
using namespace tolvane::testing_files;

namespace {

constexpr double longAgo = 1'700'000'000.0;

std::string claudeCall(const std::string& messageID, int input, int output) {
    return std::string(R"({"type":"assistant","sessionId":"s","message":{"id":")") + messageID +
           R"(","model":"claude-x","role":"assistant","usage":{"input_tokens":)" + std::to_string(input) +
           R"(,"output_tokens":)" + std::to_string(output) + R"(}},"timestamp":"2025-01-31T10:00:00Z"})" + "\n";
}

std::string codexHeader(const std::string& id, const std::string& parent = "") {
    std::string forked = parent.empty() ? "" : R"(,"forked_from_id":")" + parent + "\"";
    return R"({"timestamp":"2025-01-31T10:00:00Z","type":"session_meta","payload":{"id":")" + id + "\"" + forked +
           R"(,"cwd":"/work/app"}})" + "\n" +
           R"({"timestamp":"2025-01-31T10:00:01Z","type":"turn_context","payload":{"model":"gpt-x"}})" + "\n";
}

/// A token-count line whose cumulative input total is `total` (no last usage: the call is the difference).
std::string codexCall(int total) {
    return R"({"timestamp":"2025-01-31T10:00:02Z","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":)" +
           std::to_string(total) + R"(,"output_tokens":1}}}})" + "\n";
}

std::string geminiChat(const std::string& sid) {
    return R"({"sessionId":")" + sid +
           R"(","messages":[{"id":"g1","type":"gemini","model":"gemini-x","timestamp":"2025-01-31T10:00:00Z","tokens":{"input":5,"output":2}}]})";
}

/// A sandbox with its store and indexer.
struct Sandbox {
    std::string root = freshDir();
    Locations loc = Locations::sandbox(root);
    UsageStore store{loc.databasePath()};
    Indexer indexer{store, loc};

    std::string claude(const std::string& name) const { return loc.claudeDir + "/projects/-work-app/" + name; }
    std::string codex(const std::string& name) const { return loc.codexHome + "/sessions/2025/01/31/" + name; }
    std::string gemini(const std::string& name) const { return loc.geminiTmp() + "/h1/chats/" + name; }
    std::string titleIndex() const { return loc.codexHome + "/session_index.jsonl"; }

    /// Writes a log and dates it long ago, so it counts as unchanged until it is written again.
    void put(const std::string& path, const std::string& text) const {
        writeFile(path, text);
        setMTime(path, longAgo);
    }
    void grow(const std::string& path, const std::string& text) const {
        appendFile(path, text);
        setMTime(path, longAgo + 100);
    }

    /// One value of a query over the database, read through a connection of its own.
    std::string query(const std::string& sql) const {
        SQLiteDB db(loc.databasePath());
        Statement st = db.prepare(sql);
        std::string out;
        if (sqlite3_step(st.stmt()) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(st.stmt(), 0);
            if (text != nullptr) out = reinterpret_cast<const char*>(text);
        }
        return out;
    }
};

/// Every progress report of a run.
struct ProgressLog {
    std::mutex lock;
    std::vector<IndexProgress> calls;
    Indexer::Progress callback() {
        return [this](const IndexProgress& p) {
            std::lock_guard guard(lock);
            calls.push_back(p);
        };
    }
};

int64_t fileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

}  // namespace

TEST(Indexer, FirstRunReadsEverythingAndLaterRunsOnlyWhatChanged) {
    Sandbox s;
    const std::string c1 = s.claude("c1.jsonl");
    const std::string c2 = s.claude("c2.jsonl");
    const std::string x1 = s.codex("rollout-2025-01-31T10-00-00-x1.jsonl");
    const std::string x2 = s.codex("rollout-2025-01-30T10-00-00-x2.jsonl.zst");
    const std::string g1 = s.gemini("session-g1.json");
    s.put(c1, claudeCall("m1", 10, 1) + claudeCall("m2", 20, 2));
    s.put(c2, claudeCall("m3", 30, 3));
    s.put(x1, codexHeader("x1") + codexCall(100) + codexCall(150));
    s.put(x2, zstdFrame(codexHeader("x2") + codexCall(70)));
    s.put(g1, geminiChat("g1"));
    s.put(s.titleIndex(), R"({"id":"x1","thread_name":"Fix the parser"})" "\n");
    const std::vector<std::string> all = {c1, c2, x1, x2, g1};
    int64_t total = 0;
    for (const auto& path : all) total += fileSize(path);

    ProgressLog first;
    auto summary = s.indexer.run(first.callback());
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->filesSeen, 5);
    EXPECT_EQ(summary->filesScanned, 5);
    EXPECT_EQ(summary->bytesScanned, total);
    EXPECT_EQ(summary->eventsRead, 7);
    EXPECT_TRUE(summary->errors.empty());
    EXPECT_GE(summary->seconds, 0.0);
    EXPECT_EQ(s.query("SELECT count(*) FROM events"), "7");
    EXPECT_EQ(s.query("SELECT title || '/' || title_rank FROM sessions WHERE agent=2 AND sid='x1'"), "Fix the parser/2");
    auto known = s.store.knownFiles();
    for (const auto& path : all) {
        ASSERT_TRUE(known.count(path)) << path;
        EXPECT_EQ(known[path].offset, fileSize(path)) << path;
    }
    // The first report comes before any file is finished, then one per file.
    ASSERT_EQ(first.calls.size(), 6u);
    EXPECT_EQ(first.calls.front(), (IndexProgress{0, 5, 0, total}));
    std::vector<int64_t> done;
    for (const auto& p : first.calls) done.push_back(p.filesDone);
    std::sort(done.begin(), done.end());
    EXPECT_EQ(done, (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
    auto last = std::max_element(first.calls.begin(), first.calls.end(),
                                 [](const auto& a, const auto& b) { return a.filesDone < b.filesDone; });
    EXPECT_EQ(*last, (IndexProgress{5, 5, total, total}));

    // Nothing changed: nothing is read, not even the title index.
    s.put(s.titleIndex(), R"({"id":"x1","thread_name":"Renamed"})" "\n");
    ProgressLog second;
    summary = s.indexer.run(second.callback());
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->filesSeen, 5);
    EXPECT_EQ(summary->filesScanned, 0);
    EXPECT_EQ(summary->bytesScanned, 0);
    EXPECT_EQ(summary->eventsRead, 0);
    EXPECT_EQ(second.calls, (std::vector<IndexProgress>{{0, 0, 0, 0}}));
    EXPECT_EQ(s.query("SELECT title FROM sessions WHERE agent=2 AND sid='x1'"), "Fix the parser");

    // A grown Claude Code log is read from where the last run stopped; Codex titles stay unread.
    const int64_t before = fileSize(c1);
    s.grow(c1, claudeCall("m4", 40, 4));
    summary = s.indexer.run();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->filesScanned, 1);
    EXPECT_EQ(summary->bytesScanned, fileSize(c1) - before);
    EXPECT_EQ(summary->eventsRead, 1);
    EXPECT_EQ(s.query("SELECT count(*) FROM events"), "8");
    EXPECT_EQ(s.store.knownFiles()[c1].offset, fileSize(c1));
    EXPECT_EQ(s.query("SELECT title FROM sessions WHERE agent=2 AND sid='x1'"), "Fix the parser");

    // A grown Codex log resumes with its saved state, and the title index is read again.
    s.grow(x1, codexCall(190));
    summary = s.indexer.run();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->filesScanned, 1);
    EXPECT_EQ(summary->eventsRead, 1);
    EXPECT_EQ(s.query("SELECT count(*) FROM events"), "9");
    EXPECT_EQ(s.query("SELECT input FROM events WHERE agent=2 ORDER BY input LIMIT 1"), "40");  // 190 - 150
    EXPECT_EQ(s.query("SELECT title FROM sessions WHERE agent=2 AND sid='x1'"), "Renamed");

    // The end of every run is recorded as a plain decimal number of seconds.
    const std::string stamp = s.store.meta("last_indexed").value_or("");
    double value = 0;
    auto [end, ec] = std::from_chars(stamp.data(), stamp.data() + stamp.size(), value);
    EXPECT_TRUE(ec == std::errc() && end == stamp.data() + stamp.size()) << stamp;
    EXPECT_NEAR(value, FastTime::now(), 60);
    EXPECT_EQ(stamp.find('e'), std::string::npos) << stamp;
}

TEST(Indexer, GeminiSubAgentChatsCountOnceBesideTheirMainChat) {
    Sandbox s;
    auto reply = [](const std::string& id, int input) {
        return R"({"id":")" + id + R"(","type":"gemini","model":"gemini-x","timestamp":"2025-01-31T10:00:00Z","tokens":{"input":)" +
               std::to_string(input) + R"(,"output":1}})" + "\n";
    };
    const std::string main = s.gemini("session-2025-01-31T10-00-mainmain.jsonl");
    const std::string sub = s.gemini("main-session-id/sub-session-id.jsonl");
    s.put(main, R"({"sessionId":"main-session-id","projectHash":"h1","kind":"main"})" "\n" + reply("m1", 10));
    s.put(sub, R"({"sessionId":"sub-session-id","projectHash":"h1","kind":"subagent"})" "\n" + reply("s1", 20) + reply("s2", 30));
    s.put(s.gemini("main-session-id/.tmp-4242"), reply("t1", 1000));
    s.put(s.gemini("main-session-id/.unreadable-sub-session-id.jsonl"), reply("u1", 1000));

    auto summary = s.indexer.run();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->filesScanned, 2);
    EXPECT_EQ(s.query("SELECT count(*) || '/' || sum(input) FROM events"), "3/60");
    EXPECT_EQ(s.query("SELECT group_concat(sid || ':' || coalesce(source, '-') || ':' || project, ' ') FROM "
                      "(SELECT * FROM sessions WHERE agent=3 ORDER BY sid)"),
              "main-session-id:-:gemini:h1 sub-session-id:subagent:gemini:h1");

    // The sub-agent's chat grows: only it is read again, and its new reply is counted once.
    s.grow(sub, reply("s3", 40));
    summary = s.indexer.run();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->filesScanned, 1);
    EXPECT_EQ(s.query("SELECT count(*) || '/' || sum(input) FROM events"), "4/100");
}

TEST(Indexer, ForkRootsFromNewLogsReachEveryScanOfTheRun) {
    Sandbox s;
    // A was forked from B, B from C; the headers are read before any log is scanned.
    const std::string a = s.codex("rollout-2025-01-31T10-00-00-A.jsonl");
    const std::string b = s.codex("rollout-2025-01-30T10-00-00-B.jsonl");
    s.put(a, codexHeader("A", "B") + codexCall(100));
    s.put(b, codexHeader("B", "C") + std::string(4000, ' ') + "\n" + codexCall(100));  // B is larger: scanned first
    ASSERT_TRUE(s.indexer.run());
    EXPECT_NE(s.store.knownFiles()[a].state.value_or("").find(R"("root":"C")"), std::string::npos);
    // The same call under the same root is one event, whichever log it came from.
    EXPECT_EQ(s.query("SELECT count(*) FROM events"), "1");
    const int64_t key = fnv1a64("C|[100, 0, 0, 1, 0]|[100, 0, 0, 1, 0]");
    EXPECT_EQ(s.query("SELECT key FROM events"), std::to_string(key));
}

TEST(Indexer, EmptyTreeReportsOnceAndRecordsTheRun) {
    Sandbox s;
    ProgressLog log;
    auto summary = s.indexer.run(log.callback());
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->filesSeen, 0);
    EXPECT_EQ(summary->filesScanned, 0);
    EXPECT_EQ(summary->bytesScanned, 0);
    EXPECT_EQ(summary->eventsRead, 0);
    EXPECT_TRUE(summary->errors.empty());
    EXPECT_EQ(log.calls, (std::vector<IndexProgress>{{0, 0, 0, 0}}));
    EXPECT_DOUBLE_EQ(log.calls[0].fraction(), 1.0);
    EXPECT_TRUE(s.store.meta("last_indexed"));
}

TEST(Indexer, ScanErrorsAreListedAndTheRunGoesOn) {
    Sandbox s;
    const std::string bad = s.gemini("session-bad.json");
    s.put(bad, "{ not json");
    s.put(s.claude("c1.jsonl"), claudeCall("m1", 10, 1));
    // An observer that throws does not end the run.
    auto summary = s.indexer.run([](const IndexProgress&) { throw std::runtime_error("observer failed"); });
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->filesScanned, 2);
    EXPECT_EQ(summary->eventsRead, 1);
    EXPECT_EQ(summary->errors, (std::vector<std::string>{"无法解析 " + bad}));
    // The failed chat is not read again until it changes.
    EXPECT_EQ(s.indexer.run()->filesScanned, 0);
}

TEST(Indexer, SecondRunWhileOneIsGoingOnReturnsNone) {
    Sandbox s;
    s.put(s.claude("c1.jsonl"), claudeCall("m1", 10, 1));
    std::latch entered(1);
    std::latch release(1);
    std::optional<IndexSummary> firstResult;
    std::thread first([&] {
        std::atomic<bool> once{true};
        firstResult = s.indexer.run([&](const IndexProgress&) {
            if (once.exchange(false)) {
                entered.count_down();
                release.wait();
            }
        });
    });
    entered.wait();
    EXPECT_FALSE(s.indexer.run());
    release.count_down();
    first.join();
    ASSERT_TRUE(firstResult);
    EXPECT_EQ(firstResult->filesScanned, 1);
    // Once the first run is over, the indexer runs again.
    EXPECT_TRUE(s.indexer.run());
}

namespace {

/// The first row of a query as text, columns joined by "|"; empty when the query fails or gives none.
std::string firstRow(const std::string& databasePath, const std::string& sql) {
    try {
        SQLiteDB db(databasePath);
        Statement st = db.prepare(sql);
        std::string out;
        if (sqlite3_step(st.stmt()) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st.stmt()); ++c) {
                const auto* text = sqlite3_column_text(st.stmt(), c);
                out += (c ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
            }
        }
        return out;
    } catch (const Error&) {
        return {};
    }
}

}  // namespace

TEST(Indexer, AColdScanKilledPartWayIsCompletedByTheNextOne) {
    const std::string root = freshDir();
    const Locations loc = Locations::sandbox(root);
    Locations reference = loc;
    reference.appSupport = root + "/reference";
    // Enough logs that the first run stores them over several transactions; every tenth call is a
    // copy that several logs share.
    constexpr int files = 300;
    constexpr int calls = 200;
    for (int f = 0; f < files; ++f) {
        std::string text;
        for (int c = 0; c < calls; ++c) {
            const std::string id = c % 10 == 0 ? "shared-" + std::to_string(c) : std::to_string(f) + "-" + std::to_string(c);
            text += claudeCall(id, f + 1, c + 1);
        }
        const std::string path = loc.claudeDir + "/projects/-work-app/s" + std::to_string(f) + ".jsonl";
        writeFile(path, text);
        setMTime(path, longAgo);
    }
    const std::string storedFiles = "SELECT count(*) FROM files";

    // The child stops once its first transaction is committed (progress is reported after each commit)
    // and says so through a pipe; it is killed there, part-way whatever the speed of the machine.
    int committed[2];
    ASSERT_EQ(::pipe(committed), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(committed[0]);
        UsageStore store(loc.databasePath());
        Indexer(store, loc).run([&](const IndexProgress& progress) {
            if (progress.filesDone == 0) return;
            const char stored = 'x';
            (void)!::write(committed[1], &stored, 1);
            for (;;) ::pause();
        });
        ::_exit(0);
    }
    ::close(committed[1]);
    char stored = 0;
    const ssize_t told = ::read(committed[0], &stored, 1);
    ::close(committed[0]);
    ::kill(child, SIGKILL);
    ASSERT_EQ(told, 1) << "the child ended before its first commit";
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const int storedAtKill = std::stoi(firstRow(loc.databasePath(), storedFiles));
    EXPECT_GT(storedAtKill, 0);
    EXPECT_LT(storedAtKill, files);

    {
        UsageStore store(loc.databasePath());
        ASSERT_TRUE(Indexer(store, loc).run());
        UsageStore uninterrupted(reference.databasePath());
        ASSERT_TRUE(Indexer(uninterrupted, reference).run());
    }
    const std::string totals =
        "SELECT count(*), sum(input), sum(output), count(DISTINCT file_id), count(DISTINCT session_id), min(ts), max(ts),"
        " (SELECT count(*) FROM files), (SELECT sum(offset) FROM files) FROM events";
    EXPECT_EQ(firstRow(loc.databasePath(), totals), firstRow(reference.databasePath(), totals));
    EXPECT_EQ(firstRow(loc.databasePath(), "SELECT count(*) FROM events"),
              std::to_string(files * calls - (files - 1) * (calls / 10)));
    EXPECT_EQ(firstRow(loc.databasePath(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(firstRow(loc.databasePath(), "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE"
                                           " type='index' AND tbl_name='events' AND sql IS NOT NULL ORDER BY name)"),
              "events_file,events_session,events_ts");
}

TEST(Indexer, TwoFirstRunsOnOneFileAtOnceReadEachLogOnceWithExactTotals) {
    const std::string root = freshDir();
    const Locations loc = Locations::sandbox(root);
    constexpr int files = 60;
    for (int f = 0; f < files; ++f) {
        std::string text;
        for (int c = 0; c < 50; ++c) text += claudeCall(std::to_string(f) + "-" + std::to_string(c), f + 1, c + 1);
        const std::string path = loc.claudeDir + "/projects/-work-app/s" + std::to_string(f) + ".jsonl";
        writeFile(path, text);
        setMTime(path, longAgo);
    }
    // Two programs, each with a store of its own on the same file, start their first run together.
    UsageStore first(loc.databasePath());
    UsageStore second(loc.databasePath());
    std::latch start(2);
    std::optional<IndexSummary> summaries[2];
    std::thread runs[2];
    UsageStore* stores[2] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        runs[i] = std::thread([&, i] {
            start.arrive_and_wait();
            summaries[i] = Indexer(*stores[i], loc).run();
        });
    }
    for (auto& run : runs) run.join();
    ASSERT_TRUE(summaries[0] && summaries[1]);
    // The later run waited for the earlier one and found every log stored.
    EXPECT_EQ(summaries[0]->filesScanned + summaries[1]->filesScanned, files);
    EXPECT_EQ(firstRow(loc.databasePath(), "SELECT count(*), sum(input), sum(output) FROM events"),
              std::to_string(files * 50) + "|" + std::to_string(50 * files * (files + 1) / 2) + "|" +
                  std::to_string(files * 50 * 51 / 2));
}

TEST(Indexer, TheNextRunBuildsTheIndexesThatACutShortFirstIndexLeftMissing) {
    Sandbox s;
    s.put(s.claude("c1.jsonl"), claudeCall("m1", 10, 1));
    ASSERT_TRUE(s.store.deferEventIndexes());
    {
        // Opened while the cut-short load still held the file: the open leaves the indexes alone.
        const FileLock loading = s.store.lockForIndexing();
        UsageStore other(s.loc.databasePath());
    }
    const std::string indexes = "SELECT count(*) FROM sqlite_master WHERE type='index' AND tbl_name='events' AND sql IS NOT NULL";
    ASSERT_EQ(firstRow(s.loc.databasePath(), indexes), "0");
    s.put(s.claude("c2.jsonl"), claudeCall("m2", 10, 1));
    s.store.apply([&] {
        FileScanResult r;
        r.task = FileTask{s.claude("c1.jsonl"), Agent::claude, 1, longAgo, 0, std::nullopt};
        r.newOffset = 1;
        return r;
    }());
    ASSERT_TRUE(s.indexer.run());
    EXPECT_EQ(firstRow(s.loc.databasePath(), indexes), "3");
}

namespace {

/// Files whose stored read position and stored events disagree: a file read up to the end of its
/// k-th round of logs must have exactly k × `calls` events.
int tornFiles(const std::string& databasePath, const std::map<std::string, std::vector<int64_t>>& sizes, int calls) {
    SQLiteDB db(databasePath);
    Statement st = db.prepare("SELECT path, offset, (SELECT count(*) FROM events WHERE file_id=f.id) FROM files f");
    int torn = 0;
    while (sqlite3_step(st.stmt()) == SQLITE_ROW) {
        const auto& rounds = sizes.at(reinterpret_cast<const char*>(sqlite3_column_text(st.stmt(), 0)));
        const auto k = std::find(rounds.begin(), rounds.end(), sqlite3_column_int64(st.stmt(), 1)) - rounds.begin();
        if (k == static_cast<long>(rounds.size()) || sqlite3_column_int64(st.stmt(), 2) != (k + 1) * calls) ++torn;
    }
    return torn;
}

/// `files` Claude Code logs of `calls` calls each, all distinct; `round` names the calls, so that a
/// later round appends new ones to the same logs. Notes each log's size after the round in `sizes`.
void writeClaudeLogs(const Locations& loc, int files, int calls, int round,
                     std::map<std::string, std::vector<int64_t>>& sizes) {
    for (int f = 0; f < files; ++f) {
        std::string text;
        for (int c = 0; c < calls; ++c) {
            text += claudeCall(std::to_string(round) + "-" + std::to_string(f) + "-" + std::to_string(c), 1, 1);
        }
        const std::string path = loc.claudeDir + "/projects/-work-app/s" + std::to_string(f) + ".jsonl";
        if (round == 1) {
            writeFile(path, text);
        } else {
            appendFile(path, text);
        }
        setMTime(path, longAgo + round);
        sizes[path].push_back(fileSize(path));
    }
}

}  // namespace

TEST(Indexer, WritesThatFailAreReportedAndEveryStoredFileKeepsItsEventsWithItsOffset) {
    constexpr int files = 80;
    constexpr int calls = 40;
    struct Case {
        const char* what;
        int rounds;           ///< rounds of logs; the last one meets the failing store
        bool readOnly;        ///< the failing store is opened for reading instead of being capped
        const char* reason;
    };
    const Case cases[] = {
        {"a full disk during a first index", 1, false, "database or disk is full"},
        {"a full disk during a rescan of grown logs", 2, false, "database or disk is full"},
        {"a database that cannot be written", 2, true, "readonly database"},
    };
    for (const Case& c : cases) {
        const std::string root = freshDir();
        const Locations loc = Locations::sandbox(root);
        std::map<std::string, std::vector<int64_t>> sizes;
        for (int round = 1; round < c.rounds; ++round) {
            writeClaudeLogs(loc, files, calls, round, sizes);
            UsageStore store(loc.databasePath());
            ASSERT_TRUE(Indexer(store, loc).run()) << c.what;
        }
        writeClaudeLogs(loc, files, calls, c.rounds, sizes);
        const std::string before = firstRow(loc.databasePath(), "SELECT count(*) FROM events");
        {
            UsageStore store(loc.databasePath(), c.readOnly ? StoreAccess::read : StoreAccess::write);
            if (!c.readOnly) {
                const int64_t pages = std::stoll(firstRow(loc.databasePath(), "PRAGMA page_count"));
                // A first index gets room for about a quarter of its events: when that room nearly
                // held them all, how many fitted depended on how the run's transactions fell.
                store.setPageLimit(pages + (c.rounds == 1 ? 10 : 0));
            }
            const auto summary = Indexer(store, loc).run();
            ASSERT_TRUE(summary) << c.what;
            ASSERT_TRUE(summary->storeFailure) << c.what;
            EXPECT_NE(summary->storeFailure->find(loc.databasePath()), std::string::npos) << *summary->storeFailure;
            EXPECT_NE(summary->storeFailure->find(c.reason), std::string::npos) << *summary->storeFailure;
            EXPECT_EQ(summary->storeFailure->find("INSERT"), std::string::npos) << *summary->storeFailure;
        }
        // What was stored is whole: every file's events go with its read position.
        EXPECT_EQ(tornFiles(loc.databasePath(), sizes, calls), 0) << c.what;
        const std::string stored = firstRow(loc.databasePath(), "SELECT count(*) FROM events");
        if (c.readOnly) {
            EXPECT_EQ(stored, before) << c.what;
        } else {
            // A full file still takes what fits into the room left on its pages, never all of it.
            const int64_t earlier = before.empty() ? 0 : std::stoll(before);  // no file before a first index
            EXPECT_LT(std::stoll(stored), earlier + files * calls) << c.what << ": nothing failed";
        }
        // Once it can write again, the next run is exact.
        UsageStore store(loc.databasePath());
        const auto again = Indexer(store, loc).run();
        ASSERT_TRUE(again) << c.what;
        EXPECT_FALSE(again->storeFailure) << c.what << ": " << again->storeFailure.value_or("");
        EXPECT_EQ(firstRow(loc.databasePath(), "SELECT count(*), sum(input) FROM events"),
                  std::to_string(files * calls * c.rounds) + "|" + std::to_string(files * calls * c.rounds))
            << c.what;
        EXPECT_EQ(tornFiles(loc.databasePath(), sizes, calls), 0) << c.what;
    }
}

TEST(Indexer, AFullDiskWhileAFirstIndexBuildsItsIndexesIsReportedAsTheDisk) {
    // The events fit; the event indexes and summary tables built at the end of a first index do not.
    constexpr int files = 80;
    constexpr int calls = 40;
    std::map<std::string, std::vector<int64_t>> sizes;
    const std::string reference = freshDir();
    const Locations referenceLoc = Locations::sandbox(reference);
    writeClaudeLogs(referenceLoc, files, calls, 1, sizes);
    int64_t built = 0;  // the pages of the whole first index
    {
        UsageStore store(referenceLoc.databasePath());
        ASSERT_TRUE(Indexer(store, referenceLoc).run());
        built = std::stoll(firstRow(referenceLoc.databasePath(), "PRAGMA page_count"));
    }
    {
        SQLiteDB db(referenceLoc.databasePath());
        db.exec("DROP INDEX events_file; DROP INDEX events_session; DROP INDEX events_ts;"
                " DELETE FROM rollup_day; DELETE FROM rollup_session; DELETE FROM rollup_session_total; VACUUM");
    }
    const int64_t loaded = std::stoll(firstRow(referenceLoc.databasePath(), "PRAGMA page_count"));
    // Half-way between the two: the load fits, the indexes built at its end do not.
    const std::string root = freshDir();
    const Locations loc = Locations::sandbox(root);
    writeClaudeLogs(loc, files, calls, 1, sizes);
    {
        UsageStore store(loc.databasePath());
        store.setPageLimit((loaded + built) / 2);
        const auto summary = Indexer(store, loc).run();
        ASSERT_TRUE(summary);
        ASSERT_TRUE(summary->storeFailure);
        EXPECT_EQ(*summary->storeFailure, "无法写入索引库 " + loc.databasePath() + "：database or disk is full");
    }
    EXPECT_EQ(firstRow(loc.databasePath(), "SELECT count(*) FROM events"), std::to_string(files * calls));
    // With room again, the next run builds what is missing and finds nothing else to do.
    UsageStore store(loc.databasePath());
    const auto again = Indexer(store, loc).run();
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->storeFailure) << again->storeFailure.value_or("");
    EXPECT_EQ(again->filesScanned, 0);
    EXPECT_EQ(firstRow(loc.databasePath(), "SELECT count(*) FROM sqlite_master WHERE name IN"
                                           " ('events_file','events_session','events_ts')"), "3");
}
