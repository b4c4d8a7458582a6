/*
 * Drives runCli in-process against a sandbox root of its own for each test, and checks the exit
 * status, console text and JSON of the help, stats, sessions, scan and alerts commands. run()
 * gathers both console streams into a Run, with a fixed clock and a HOME that does not exist.
 * seed() fills the sandbox's usage database through UsageStore::apply before the commands read it.
 * Some tests open the database directly with SQLiteDB to build foreign, locked or damaged files,
 * then confirm what each command printed and whether the file was left as it was.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <chrono>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "TolvaneCLI/Cli.hpp"
#include "TolvaneCore/base/Hash.hpp"
#include "TolvaneCore/prices/PriceCatalog.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"
#include "tests/core/TempFiles.hpp"

using namespace tolvane;
using namespace tolvane::cli;

namespace {

// Exit status and everything the command wrote to each console stream, gathered by run().
struct Run {
    int status = 0;
    std::string out;
    std::string err;
};

// A sandbox root of its own for each test.
std::string freshRoot(const std::string& name) {
    // The process id in the folder name keeps concurrent runs of the suite apart, and removing the
    // folder first drops whatever an earlier run of the same process id left behind.
    auto dir = std::filesystem::path(testing::TempDir()) /
               ("tolvane-cli-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// 2026-12-14 12:00:00 UTC, the clock of every command run here.
constexpr double now = 1797249600.0;

// Runs one command line in-process and collects its result. HOME is given as a path that does not
// exist rather than the caller's own. `terminal` sets whether the console reports a terminal,
// which the scan test uses to turn progress output on.
Run run(std::vector<std::string> argv, bool terminal = false) {
    Run r;
    // The error sink takes a shared mutex, so appends to err from more than one thread cannot
    // interleave. The mutex sits in a shared_ptr so that every copy of the lambda holds the same
    // one.
    auto errMutex = std::make_shared<std::mutex>();
    Console console{[&r](std::string_view t) { r.out += t; },
                    [&r, errMutex](std::string_view t) {
                        std::lock_guard lock(*errMutex);
                        r.err += t;
                    },
                    terminal};
    // The clock callback always returns `now`, so day, hour and age windows come out the same on
    // every run.
    r.status = runCli(argv, {{"HOME", "/nonexistent-home"}}, console, [] { return now; });
    return r;
}

// Splits text at each newline. A final newline adds no empty last element, so "a\nb\n" gives
// {"a","b"}, while "a\n\nb" keeps the empty middle line as {"a","","b"}. Empty text gives an empty
// vector.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// One recorded call for seed(): agent, session id, project, model, time in seconds and token
// counts. An empty title leaves the session untitled.
struct Call {
    Agent agent;
    std::string sid;
    std::string project;
    std::string model;
    double ts;
    Tokens tokens;
    std::string title = "";
};

// Writes the calls into the sandbox's database, one file result per call.
void seed(const std::string& root, const std::vector<Call>& calls) {
    // The database path matches the one commands given `--root root` read, so seeded data is what
    // they report.
    UsageStore store(root + "/AppSupport/usage.sqlite");
    int n = 0;
    for (const auto& c : calls) {
        FileScanResult result;
        // Each call gets a log path of its own (log-0, log-1, …), so every call is a separate file
        // task and none replaces another's result. No file is created at these paths.
        result.task = FileTask{root + "/log-" + std::to_string(n), c.agent, 100, c.ts, 0, std::nullopt};
        result.newOffset = 100;
        result.replaceExisting = true;
        // The event id is the hash of a string built from the call's index, so ids differ among
        // the calls of one seed() run.
        result.events.push_back(UsageEvent{fnv1a64("call-" + std::to_string(n)), c.sid, c.ts, c.model, c.tokens});
        SessionPatch patch(c.sid);
        patch.project = c.project;
        // A title, and its rank with it, is written only when one is given, so sessions seeded
        // without a title stay untitled.
        if (!c.title.empty()) {
            patch.title = c.title;
            patch.titleRank = 2;
        }
        result.sessions[c.sid] = patch;
        store.apply(result);
        ++n;
    }
}

}  // namespace

// Each of these argument lists must print text that begins with the banner and ends in a newline,
// with status 0. The list includes a near miss of a command name and an option placed before the
// command word.
TEST(CliDispatch, HelpUsageAndErrorPaths) {
    for (auto argv : std::vector<std::vector<std::string>>{{}, {"help"}, {"stat"}, {"--root", "x", "scan"}}) {
        auto r = run(argv);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind("Tolvane 0.1.0 — AI 编程工具用量与账号管家\n", 0), 0u);
        EXPECT_EQ(r.out.back(), '\n');
    }
    // demo-seed without --root is a usage error: status 2, and the usage line goes to out, not
    // err.
    auto seedless = run({"demo-seed"});
    EXPECT_EQ(seedless.status, 2);
    EXPECT_EQ(seedless.out, "用法：tolvane-cli demo-seed --root <一个新的空目录>\n");

    const auto root = freshRoot("errors");
    // A plain file stands where a directory should be, so the database path below it cannot be
    // opened. The command must fail with status 1, an error-prefixed message on err, and nothing
    // on out.
    std::ofstream(root + "/plain") << "x";
    auto broken = run({"stats", "--db", root + "/plain/usage.sqlite"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.err.rfind("错误：", 0), 0u) << broken.err;
    EXPECT_TRUE(broken.out.empty());

    // An empty --root value is refused outright instead of being taken as some folder.
    auto emptyRoot = run({"stats", "--root", ""});
    EXPECT_EQ(emptyRoot.status, 1);
    EXPECT_EQ(emptyRoot.err, "错误：--root 需要一个目录\n");
}

// With nothing seeded, stats prints one line, JSON output is an empty array, and sessions prints
// nothing at all.
TEST(CliStats, EmptyDatabaseGivesTheHeaderOnly) {
    const auto root = freshRoot("empty");
    auto r = run({"stats", "--root", root});
    ASSERT_EQ(r.status, 0) << r.err;
    auto l = lines(r.out);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].rfind("合计", 0), 0u);
    EXPECT_NE(l[0].find("API等价$"), std::string::npos);
    EXPECT_EQ(run({"stats", "--root", root, "--json"}).out, "[]\n");
    EXPECT_EQ(run({"sessions", "--root", root}).out, "");
}

TEST(CliStats, ADatabaseOfAnotherProgramIsRefusedAndLeftAlone) {
    const char* const files[] = {
        "CREATE TABLE events(id INTEGER PRIMARY KEY, what TEXT); INSERT INTO events(what) VALUES('dentist');"
        "CREATE TABLE contacts(name TEXT); INSERT INTO contacts VALUES('Ada')",
        // a key/value table that looks like ours, holding a schema number, beside a table of its own
        "CREATE TABLE meta(k TEXT PRIMARY KEY, v TEXT); INSERT INTO meta VALUES('schema', '1');"
        "CREATE TABLE events(id INTEGER PRIMARY KEY, what TEXT); INSERT INTO events(what) VALUES('dentist')"};
    // Each SQL text builds a database that no Tolvane store created. The second one also holds a
    // meta table with a schema entry.
    for (const char* sql : files) {
        const auto root = freshRoot("foreign");
        const std::string mine = root + "/mine.sqlite";
        SQLiteDB(mine).exec(sql);
        // The file's bytes are taken before any command runs, so any write by a command shows up
        // as a difference afterwards.
        const std::string before = temp_files::readFile(mine);
        // scan, which writes when it runs, must refuse as well, with the same message as the
        // read-only commands.
        for (const char* command : {"stats", "sessions", "quota", "alerts", "scan"}) {
            auto r = run({command, "--db", mine, "--root", root});
            EXPECT_EQ(r.status, 1) << command;
            EXPECT_EQ(r.err, "错误：不是 Tolvane 的索引库，未作任何改动：" + mine + "\n") << command;
            EXPECT_TRUE(r.out.empty()) << command << ": " << r.out;
            EXPECT_TRUE(temp_files::readFile(mine) == before) << command << ": the file changed";
        }
        // No -wal file lies beside the database after all five commands have run against it.
        EXPECT_FALSE(std::filesystem::exists(mine + "-wal")) << sql;
    }
}

TEST(CliStats, AnswersAtOnceFromWhatAnotherProcesssFirstIndexCommitted) {
    const auto root = freshRoot("during-first-index");
    const std::string path = root + "/AppSupport/usage.sqlite";
    // Another process's first index: its events go in without their indexes, it holds the file for
    // its run, and a transaction of it is open.
    UsageStore loader(path);
    // The loader must be able to defer the event indexes. The lock it then takes is held until the
    // test ends, as it would be for a whole first index.
    ASSERT_TRUE(loader.deferEventIndexes());
    const FileLock indexing = loader.lockForIndexing();
    // seed() opens a second store on the same path and commits one call, which is the only data
    // the readers should see.
    seed(root, {{Agent::claude, "s1", "/p", "claude-sonnet-4-5", 1797163200, {10, 20, 0, 0, 0, 0}}});
    // BEGIN IMMEDIATE takes the write lock at once. The inserted event stays uncommitted while
    // every command runs.
    SQLiteDB writer(path);
    writer.exec("BEGIN IMMEDIATE; INSERT INTO events VALUES(1,99,1,1,1797163300,20261213,'m',500,500,0,0,0,0)");

    for (const char* command : {"stats", "sessions", "quota", "alerts"}) {
        const auto start = std::chrono::steady_clock::now();
        auto r = run({command, "--root", root, "--json"});
        // Waiting for the writer would take the whole busy timeout; a loaded machine takes far less to
        // start the program and answer.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  SQLiteDB::busyTimeoutMilliseconds / 2000.0)
            << command;
        EXPECT_EQ(r.status, 0) << command << ": " << r.err;
    }
    const auto totals = nlohmann::json::parse(run({"stats", "--root", root, "--json"}).out);
    // Only the committed seeded call counts. The pending insert is invisible to readers, so calls
    // stays 1.
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_EQ(totals[0]["calls"], 1);
    // Committing releases the write lock before the database is opened again to inspect its
    // schema.
    writer.exec("COMMIT");
    // The readers left the indexes to the loader.
    SQLiteDB check(path);
    // Indexes that SQLite creates for constraints have no SQL text, so this counts only indexes
    // built with CREATE INDEX. Zero means no read command built the deferred ones.
    Statement indexes = check.prepare("SELECT count(*) FROM sqlite_master WHERE type='index' AND tbl_name='events' AND sql IS NOT NULL");
    ASSERT_EQ(sqlite3_step(indexes.stmt()), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(indexes.stmt(), 0), 0);
}

TEST(CliStats, TablesAndJSON) {
    const auto root = freshRoot("stats");
    const std::string longProject = "/work/" + std::string(44, 'p');  // 50 characters
    // The three calls are 2 h 1 min, 10 h and 3 days before `now`. The second uses a model missing
    // from the price table, so its tokens are unpriced.
    seed(root, {
                   {Agent::claude, "s1", longProject, "claude-opus-4-1", now - 3600 * 2 - 60, {100, 50, 300, 20, 0, 0}},
                   {Agent::codex, "s2", "/work/b", "no-such-model-xyz", now - 3600 * 10, {1000, 10, 0, 0, 0, 0}},
                   {Agent::gemini, "s3", "/work/c", "gemini-2.5-pro", now - 86400 * 3, {0, 7, 0, 0, 0, 0}},
               });

    // Hours ascend numerically: 2 before 10 (the events are at 10:00 and 02:00 UTC).
    auto byHour = lines(run({"stats", "--root", root, "--by", "hour"}).out);
    ASSERT_GE(byHour.size(), 3u);
    // Against the fixed clock the calls fall in hours 9, 2 and 12. Numeric order is 2, 9, 12,
    // whereas a text sort would have put 12 first.
    EXPECT_EQ(byHour[1].rfind("2 ", 0), 0u) << byHour[1];
    EXPECT_EQ(byHour[2].rfind("9 ", 0), 0u) << byHour[2];

    auto byAgent = run({"stats", "--root", root, "--by", "agent"}).out;
    EXPECT_NE(byAgent.find("Codex "), std::string::npos);
    EXPECT_NE(byAgent.find("Gemini CLI "), std::string::npos);
    // --top 1 still yields all three agent rows in JSON.
    auto agentJSON = nlohmann::json::parse(run({"stats", "--root", root, "--by", "agent", "--json", "--top", "1"}).out);
    ASSERT_EQ(agentJSON.size(), 3u);  // --top does not limit JSON
    EXPECT_EQ(agentJSON[0]["key"], "2");  // largest total first
    std::vector<std::string> keys;
    // nlohmann::json keeps object keys sorted by default, so this compares the set of fields, not
    // the order in which they were printed.
    for (auto& [k, v] : agentJSON[0].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"cache_read", "cache_write", "cache_write_1h", "calls", "cost", "input",
                                              "key", "output", "reasoning", "unpriced"}));
    // All 1010 tokens of the call to the unknown model count as unpriced: 1000 input plus 10
    // output.
    EXPECT_EQ(agentJSON[0]["unpriced"], 1010);

    // A grouping name in the wrong case does not match any grouping, and the output falls back to
    // one all-rows line between the header and the footnote.
    auto wrongCase = lines(run({"stats", "--root", root, "--by", "Model"}).out);
    ASSERT_EQ(wrongCase.size(), 3u);  // header, total, footnote
    EXPECT_EQ(wrongCase[1].rfind("(全部)", 0), 0u);

    auto byProject = run({"stats", "--root", root, "--by", "project"}).out;
    // The 50-character project path is cut to its last 31 characters behind an ellipsis, followed
    // by the two-space column gap.
    EXPECT_NE(byProject.find("…" + longProject.substr(longProject.size() - 31) + "  "), std::string::npos);

    auto topZero = lines(run({"stats", "--root", root, "--top", "0"}).out);
    // With --top 0 only the header and the footnote remain. The footnote still appears because the
    // data holds an unpriced model.
    ASSERT_EQ(topZero.size(), 2u);
    EXPECT_EQ(topZero[1], "* 含价格表里没有的模型，成本不完整");

    // The Gemini row has no prompt tokens, so no hit rate.
    auto gemini = run({"stats", "--root", root, "--agent", "gemini"}).out;
    auto row = lines(gemini).at(1);
    // The missing rate shows as a dash right-aligned in an 8-column field.
    EXPECT_NE(row.find("       -"), std::string::npos) << row;

    // A one-day window holds the calls made 2 h and 10 h ago, but not the one made 3 days ago.
    auto lastDay = nlohmann::json::parse(run({"stats", "--root", root, "--days", "1", "--json"}).out);
    ASSERT_EQ(lastDay.size(), 1u);
    EXPECT_EQ(lastDay[0]["calls"], 2);
    EXPECT_EQ(run({"stats", "--root", root, "--days", "0", "--json"}).out, "[]\n");
    // A window of zero days, or of the most negative 64-bit count, gives no rows.
    EXPECT_EQ(run({"stats", "--root", root, "--days", "-9223372036854775808", "--json"}).out, "[]\n");
    // "3d" is accepted, and the window includes the call made exactly 3 × 86400 s earlier, so all
    // three count.
    EXPECT_EQ(nlohmann::json::parse(run({"stats", "--root", root, "--days", "3d", "--json"}).out)[0]["calls"], 3);
}

TEST(CliSessions, OrderAndNames) {
    const auto root = freshRoot("sessions");
    const std::string longSid = std::string(45, 's');
    // The two titled sessions have equal totals of 10 tokens. The third, with 5 tokens, has an
    // empty project and a 45-character id.
    seed(root, {
                   {Agent::claude, "older", "/work/one/", "claude-opus-4-1", now - 7200, {10, 0, 0, 0, 0, 0}, "早一些"},
                   {Agent::claude, "newer", "/work/two", "claude-opus-4-1", now - 60, {10, 0, 0, 0, 0, 0}, "晚一些"},
                   {Agent::codex, longSid, "", "gpt-5", now - 600, {5, 0, 0, 0, 0, 0}},
               });
    auto l = lines(run({"sessions", "--root", root}).out);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_NE(l[0].find("晚一些"), std::string::npos);  // equal totals: newer first
    // The project "/work/one/" has a trailing slash yet still ends the line as its last component,
    // "one".
    EXPECT_EQ(l[1].substr(l[1].size() - 5), "  one");
    // The session id is cut to 40 characters and padded with spaces. The check on 41 characters
    // confirms the cut.
    EXPECT_NE(l[2].find(std::string(40, 's') + "    "), std::string::npos);
    EXPECT_EQ(l[2].find(std::string(41, 's')), std::string::npos);
    EXPECT_EQ(lines(run({"sessions", "--root", root, "--top", "1"}).out).size(), 1u);
    // A negative --top prints no rows, the same as zero would.
    EXPECT_EQ(run({"sessions", "--root", root, "--top", "-3"}).out, "");
}

TEST(CliScan, NoProgressWithoutTerminalAndNothingNewTheSecondTime) {
    const auto root = freshRoot("scan");
    // Nothing is scanned in an empty sandbox, and without a terminal nothing at all goes to err.
    auto first = run({"scan", "--root", root});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_TRUE(first.err.empty());
    EXPECT_NE(first.out.find("扫描 0 个（0.00 GB）"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("索引库：0 个文件 · 0 条事件 · 0 个会话 · - → -"), std::string::npos) << first.out;

    auto terminal = run({"scan", "--root", root}, true);
    // With a terminal, progress goes to err. The line starts with a carriage return so that each
    // update overwrites the last one.
    EXPECT_EQ(terminal.err, "\r扫描 0/0 文件  100.0%   \n");
}

TEST(CliScan, TheSummariesFollowThePriceTiersOfTheCatalogueInUse) {
    const auto root = freshRoot("scan-tiers");
    ASSERT_EQ(run({"scan", "--root", root}).status, 0);
    const std::string db = root + "/AppSupport/usage.sqlite";
    // After a scan with no price file, the stored tier text matches the thresholds of the built-in
    // catalogue.
    EXPECT_EQ(UsageStore(db, StoreAccess::read).meta(UsageStore::rollupTiersKey),
              UsageStore::tiersText(PriceCatalog().tierThresholds()));
    // A usable download holds a good number of models; one of them has a tier at 1000 tokens.
    std::string doc = R"({"fetched":"2026-12-01","models":{"m":{"i":1,"o":2,"t":[{"s":1000,"i":4}]})";
    // Twenty plain models, m0 to m19, join the tiered one, for 21 models in all.
    for (int i = 0; i < 20; ++i) doc += ",\"m" + std::to_string(i) + "\":{\"i\":1,\"o\":2}";
    // The closing braces end the models object and the document.
    std::ofstream(root + "/AppSupport/prices.json") << doc << "}}";
    ASSERT_EQ(run({"scan", "--root", root}).status, 0);
    // The second scan records "1000", the only tier threshold in the written price file, so the
    // summaries were built for that catalogue.
    EXPECT_EQ(UsageStore(db, StoreAccess::read).meta(UsageStore::rollupTiersKey), "1000");
}

TEST(CliScan, ResetRecoversADamagedLedgerAndKeepsItAside) {
    const auto root = freshRoot("scan-damaged");
    std::vector<Call> calls;
    // There are 300 calls, each in its own session and log, with one input and one output token
    // apiece.
    for (int i = 0; i < 300; ++i) calls.push_back({Agent::claude, "s" + std::to_string(i), "/p", "m", 1797200000.0 + i, {1, 1}});
    seed(root, calls);
    const std::string db = root + "/AppSupport/usage.sqlite";
    ASSERT_EQ(::truncate(db.c_str(), 4096 * 2), 0);  // cut short, its first page whole
    std::ifstream in(db, std::ios::binary);
    // The damaged bytes are kept so they can be compared with the renamed copy after the reset.
    const std::string damaged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // Every command names the damage and the way back; none but scan --reset touches the file.
    const std::string failure = "错误：索引库 " + db +
                                " 已损坏（database disk image is malformed）。运行 tolvane-cli scan --reset "
                                "重建索引：损坏的文件改名留作备份（文件名后加 .damaged-<时间>），再从日志重新建立索引\n";
    // Every command fails with status 1 and the same message, which names the file, the SQLite
    // error and the reset command.
    for (const std::string command : {"stats", "sessions", "scan"}) {
        const auto r = run({command, "--root", root});
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_EQ(r.err, failure) << command;
    }
    const auto reset = run({"scan", "--reset", "--root", root});
    ASSERT_EQ(reset.status, 0) << reset.err;
    // The name of the set-aside copy carries a time stamp built from the fixed clock.
    const std::string aside = db + ".damaged-20261214-120000";
    EXPECT_EQ(lines(reset.out).front(), "损坏的索引库已改名留作备份：" + aside);
    std::ifstream kept(aside, std::ios::binary);
    // The renamed file holds exactly the damaged bytes, so the copy was renamed and not rewritten.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), damaged);
    // The rebuilt ledger is empty because seed() never created the log files whose paths it
    // recorded.
    EXPECT_EQ(run({"stats", "--root", root, "--json"}).out, "[]\n");
}

TEST(CliScan, TheHomeFolderIsTheEnvironmentsHome) {
    // With HOME set elsewhere, the tools' logs and the ledger are those of that home.
    const auto home = freshRoot("scan-home");
    std::filesystem::create_directories(home + "/.claude/projects/-work");
    // A single assistant record with token usage is enough for the scan to find one file.
    std::ofstream(home + "/.claude/projects/-work/s.jsonl")
        << R"({"type":"assistant","sessionId":"s","message":{"id":"m1","model":"claude-x","role":"assistant",)"
           R"("usage":{"input_tokens":10,"output_tokens":2}},"timestamp":"2026-12-14T10:00:00Z"})"
        << "\n";
    std::string out;
    // Error output is discarded here; only the summary on out is checked.
    const Console console{[&out](std::string_view t) { out += t; }, [](std::string_view) {}, false};
    const std::map<std::string, std::string> env = {{"HOME", home}};
    // runCli is called directly so that HOME can point at the sandbox instead of the missing home
    // used by run().
    ASSERT_EQ(runCli({"scan"}, env, console, [] { return now; }), 0);
    EXPECT_NE(out.find("发现 1 个文件"), std::string::npos) << out;
    // The ledger lands under HOME's .local/share/Tolvane, since no --root or --db was given.
    EXPECT_TRUE(std::filesystem::exists(home + "/.local/share/Tolvane/usage.sqlite"));
}

// Saved alert settings that cannot be used are named before the report, which uses the standard rules;
// the command leaves them as they are. A pipe in place of a file read whole never hangs a command.
TEST(CliAlerts, SavedRulesThatCannotBeUsedAreNamedBeforeTheReport) {
    // Each case names itself, creates what stands at the rules path, and gives the reason the
    // notice must name.
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"damaged", [](const std::string& p) { std::ofstream(p) << "{\"spike\":"; }, "内容无法解析"},
        {"a pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "不是普通文件"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder name comes from the first letter of the case name, so each case works in its
        // own sandbox.
        const auto root = freshRoot(std::string("rules-") + (c.name[0] == 'd' ? "damaged" : "pipe"));
        seed(root, {{Agent::claude, "s1", "/p", "claude-sonnet-4-5", now - 3600, {10, 20, 0, 0, 0, 0}}});
        const std::string path = root + "/AppSupport/alert-rules.json";
        c.make(path);
        // Opening a FIFO for reading blocks until a writer appears, so the command must reach its
        // report without waiting on this path.
        ASSERT_EQ(::mkfifo((root + "/AppSupport/prices.json").c_str(), 0600), 0);  // the built-in prices stand in

        const auto r = run({"alerts", "--root", root});
        EXPECT_EQ(r.status, 0) << r.err;
        const auto l = lines(r.out);
        ASSERT_GE(l.size(), 3u);
        // The notice names the rules path and the reason, and it comes before the baseline and
        // rule lines of the report.
        EXPECT_EQ(l[0], "注意：无法读取提醒规则 " + path + "：" + c.reason + "，已改用标准规则");
        EXPECT_EQ(l[1].rfind("基线（近 14 天）：", 0), 0u) << l[1];
        EXPECT_EQ(l[2], "规则：标准");
        for (const auto& e : std::filesystem::directory_iterator(root + "/AppSupport"))  // nothing kept aside: no write
            EXPECT_EQ(e.path().string().find(".unreadable-"), std::string::npos) << e.path();

        // stats goes on working with the unusable rules file still in place.
        const auto stats = run({"stats", "--root", root});
        EXPECT_EQ(stats.status, 0) << stats.err;
        EXPECT_NE(stats.out.find("合计"), std::string::npos);
        // A preset given on the command line reads no file.
        EXPECT_EQ(lines(run({"alerts", "--root", root, "--preset", "strict"}).out)[0].rfind("基线", 0), 0u);
    }
}
