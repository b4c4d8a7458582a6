// Runs the built tolvane-cli as a separate process over a demo sandbox, as a user would.
#include <fcntl.h>
#include <cerrno>
#include <cstring>
#include <algorithm>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// status stays -1 when the program could not be started at all.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads the whole file as bytes. A file that cannot be opened gives an empty string.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Runs the program with a small fixed environment, its output captured in files beside the sandbox;
/// `launcher` (a shell command line and its name, for instance) goes before the program.
Outcome runProgram(const fs::path& scratch, std::vector<std::string> args, const std::vector<std::string>& launcher = {}) {
    // Both capture files live in the scratch folder and are truncated at each run, so an Outcome
    // holds one run's output only.
    const fs::path outPath = scratch / "stdout";
    const fs::path errPath = scratch / "stderr";
    args.insert(args.begin(), TOLVANE_CLI_PATH);
    // The launcher goes in front of the program path. With {"/bin/sh", "-c", script}, the shell
    // sees the program as $0 and the command's arguments as "$@", which is why the scripts end
    // with exec "$0" "$@".
    args.insert(args.begin(), launcher.begin(), launcher.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Only these variables reach the program, so results do not depend on the caller's locale,
    // time zone or home. The sanitizer options are the only ones passed through.
    std::vector<std::string> env{"TZ=Asia/Shanghai", "LANG=en_US.UTF-8",
                                 "HOME=" + (scratch / "home").string(), "PATH=/usr/bin:/bin"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = ::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is /dev/null, so any read of input ends at once instead of waiting.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Outcome outcome;
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] must be a full path: either the built program
    // or an absolute launcher such as /bin/sh.
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself instead of setting errno, which is why it goes
    // to strerror directly.
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawned);
        return outcome;
    }
    int wstatus = 0;
    // waitpid is retried whenever a signal interrupts it, so the status always belongs to the
    // finished child.
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal reports 128 plus the signal number, as shells do: signal 9 gives
    // 137.
    outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    outcome.out = slurp(outPath);
    outcome.err = slurp(errPath);
    return outcome;
}

bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }
bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}
bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST(CliProcess, DemoSandboxFromSeedToAlerts) {
    const fs::path scratch = fs::path(testing::TempDir()) / ("tolvane-cli-process-" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    fs::create_directories(scratch / "home");
    const std::string root = (scratch / "sandbox").string();
    // Every call gets --root appended and must exit with status 0. The lambda returns the Outcome
    // for further checks.
    auto cli = [&](std::vector<std::string> args) {
        args.insert(args.end(), {"--root", root});
        Outcome o = runProgram(scratch, args);
        EXPECT_EQ(o.status, 0) << args[0] << " failed: " << o.err;
        return o;
    };

    // The seed's summary gives the counts every later command must agree with.
    const Outcome seeded = cli({"demo-seed"});
    ASSERT_TRUE(startsWith(seeded.out, "演示数据已生成：" + root + "\n")) << seeded.out;
    long files = 0, events = 0, sessions = 0;
    {
        // The summary is the line after the first one, which names the sandbox.
        const std::string summary = seeded.out.substr(seeded.out.find('\n') + 1);
        // sscanf returns 3 only when all three counts are read. The fixed count of account
        // profiles is part of the literal text that must match.
        ASSERT_EQ(std::sscanf(summary.c_str(), "  %ld 个日志文件 · %ld 条事件 · %ld 个会话 · 5 个账号档案", &files,
                              &events, &sessions),
                  3)
            << summary;
        ASSERT_GT(events, 0);
    }

    // The seed indexed everything already, so a scan finds nothing new.
    const Outcome scanned = cli({"scan"});
    EXPECT_TRUE(contains(scanned.out, "扫描 0 个（0.00 GB）")) << scanned.out;
    // The index line is built from the seed's own counts, so scan must report exactly what
    // demo-seed wrote.
    const std::string indexLine = "索引库：" + std::to_string(files) + " 个文件 · " + std::to_string(events) +
                                  " 条事件 · " + std::to_string(sessions) + " 个会话";
    EXPECT_TRUE(contains(scanned.out, indexLine)) << scanned.out;

    // One total row with every seeded call; the per-tool rows add up to it.
    const Outcome totalRun = cli({"stats", "--json"});
    const auto total = nlohmann::json::parse(totalRun.out);
    ASSERT_EQ(total.size(), 1u);
    EXPECT_EQ(total[0]["calls"].get<long>(), events);
    const auto byAgent = nlohmann::json::parse(cli({"stats", "--by", "agent", "--json"}).out);
    long calls = 0;
    double cost = 0;
    std::vector<std::string> keys;
    for (const auto& row : byAgent) {
        keys.push_back(row["key"].get<std::string>());
        calls += row["calls"].get<long>();
        cost += row["cost"].get<double>();
    }
    std::sort(keys.begin(), keys.end());
    // The sorted keys show exactly three agent rows, with the keys "1", "2" and "3".
    EXPECT_EQ(keys, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(calls, events);
    // Costs are summed in floating point, so they are compared within 1e-6 instead of exactly.
    EXPECT_NEAR(cost, total[0]["cost"].get<double>(), 1e-6);
    const auto byDay = nlohmann::json::parse(cli({"stats", "--by", "day", "--json"}).out);
    EXPECT_LE(byDay.size(), 14u);
    // Day keys must come out strictly ascending as strings, with no repeated day.
    for (size_t i = 1; i < byDay.size(); ++i) {
        EXPECT_LT(byDay[i - 1]["key"].get<std::string>(), byDay[i]["key"].get<std::string>());
    }

    // What `make demo` shows is priced through and through: every tool has a cost and no row carries the
    // footnote's mark.
    for (const auto& row : byAgent) {
        EXPECT_GT(row["cost"].get<double>(), 0) << row.dump();
        EXPECT_EQ(row["unpriced"].get<long>(), 0) << row.dump();
    }
    for (const auto& args : {std::vector<std::string>{"stats", "--by", "agent"},
                             std::vector<std::string>{"stats", "--by", "model"},
                             std::vector<std::string>{"sessions", "--top", "10"}}) {
        const Outcome shown = cli(args);
        EXPECT_FALSE(contains(shown.out, "*")) << shown.out;
        // No amount printed as zero may appear, either bare or with a dollar sign.
        EXPECT_FALSE(contains(shown.out, " 0.00") || contains(shown.out, "$0.00")) << shown.out;
    }

    const Outcome top = cli({"sessions", "--top", "1"});
    ASSERT_TRUE(endsWith(top.out, "\n")) << top.out;
    // Dropping the single trailing newline must leave one line, so --top 1 printed exactly one
    // session.
    const std::string line = top.out.substr(0, top.out.size() - 1);
    EXPECT_FALSE(contains(line, "\n")) << top.out;
    EXPECT_TRUE(startsWith(line, "Claude Code")) << line;
    EXPECT_TRUE(contains(line, "批量重写商品描述")) << line;
    EXPECT_TRUE(endsWith(line, "catalog-rewrite")) << line;

    const Outcome accounts = cli({"accounts"});
    for (const char* plan : {"Claude Max 20x", "ChatGPT Pro 200", "Google 账号"}) {
        EXPECT_TRUE(contains(accounts.out, plan)) << plan << " missing from\n" << accounts.out;
    }

    const Outcome quota = cli({"quota"});
    // The quota report for the first account shows a shortened account name, then the 5-hour
    // window at 37% used.
    EXPECT_TRUE(contains(quota.out, "Claude Code · Claude Max 20x · 账号 mira.che… · 观测于 ")) << quota.out;
    EXPECT_TRUE(contains(quota.out, "  5 小时    已用 37%  重置 ")) << quota.out;
    EXPECT_TRUE(contains(quota.out, "Codex · ChatGPT Pro 200 · 账号 ")) << quota.out;

    const Outcome alerts = cli({"alerts", "--preset", "standard"});
    EXPECT_TRUE(contains(alerts.out, "\n规则：标准\n")) << alerts.out;
    EXPECT_TRUE(contains(alerts.out, "\n[")) << alerts.out;

    // Emptying the database and reading every log again gives the same totals. The Codex quota comes back
    // from its logs; the Claude snapshot, which no log holds, is gone with the reset.
    cli({"scan", "--reset"});
    // After the reset and full reread, the totals JSON must equal the earlier output byte for
    // byte.
    EXPECT_EQ(cli({"stats", "--json"}).out, totalRun.out);
    const Outcome quotaAfterReset = cli({"quota"});
    EXPECT_TRUE(startsWith(quotaAfterReset.out, "Codex · ChatGPT Pro 200 · 账号 ")) << quotaAfterReset.out;
    EXPECT_FALSE(contains(quotaAfterReset.out, "Claude Code")) << quotaAfterReset.out;

    const Outcome procs = cli({"procs"});
    EXPECT_TRUE(startsWith(procs.out, "Claude Code: ")) << procs.out;

    // demo-seed without a root is a usage error: status 2, nothing written.
    const Outcome bare = runProgram(scratch, {"demo-seed"});
    EXPECT_EQ(bare.status, 2);
    EXPECT_TRUE(startsWith(bare.out, "用法")) << bare.out;
    EXPECT_TRUE(fs::is_empty(scratch / "home"));

    fs::remove_all(scratch);
}

}  // namespace

TEST(CliProcess, AScanThatCannotWriteSaysSoAndTheNextOneIsExact) {
    const fs::path scratch = fs::path(testing::TempDir()) / ("tolvane-cli-full-" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    fs::create_directories(scratch / "home");
    const std::string root = (scratch / "sandbox").string();
    ASSERT_EQ(runProgram(scratch, {"demo-seed", "--root", root}).status, 0);
    // The ledger sits outside the sandbox, so the size limit applies to a database that the scan
    // has to build from nothing.
    const std::string db = (scratch / "ledger" / "usage.sqlite").string();
    // The file may not grow beyond 100 KB, as on a disk that fills up during the scan (the signal
    // that would end the program is ignored, so the writes fail instead).
    const std::vector<std::string> fullDisk = {"/bin/sh", "-c", "ulimit -f 200; trap '' XFSZ; exec \"$0\" \"$@\""};
    // The full-disk scan must fail with status 1 and a single error line naming the database, with
    // no SQL statement text in it.
    const Outcome full = runProgram(scratch, {"scan", "--root", root, "--db", db}, fullDisk);
    EXPECT_EQ(full.status, 1) << full.out << full.err;
    EXPECT_TRUE(startsWith(full.err, "错误：无法写入索引库 " + db + "：")) << full.err;
    EXPECT_EQ(std::count(full.err.begin(), full.err.end(), '\n'), 1) << full.err;
    EXPECT_FALSE(contains(full.err, "INSERT")) << full.err;

    // A second scan without the limit must succeed. Its counts must match a scan into the
    // sandbox's own ledger, so the failed run left nothing that changes them.
    const Outcome again = runProgram(scratch, {"scan", "--root", root, "--db", db});
    EXPECT_EQ(again.status, 0) << again.err;
    const Outcome seeded = runProgram(scratch, {"scan", "--root", root});
    const std::string indexLine = seeded.out.substr(seeded.out.find("索引库："));
    EXPECT_TRUE(contains(again.out, indexLine)) << again.out << " against " << indexLine;
}

TEST(CliProcess, OneTreeScannedUnderEverySpellingOfItsRootKeepsOneRowPerLog) {
    const fs::path scratch = fs::path(testing::TempDir()) / ("tolvane-cli-spellings-" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    fs::create_directories(scratch / "home");
    const std::string root = (scratch / "tree").string();
    const Outcome seeded = runProgram(scratch, {"demo-seed", "--root", root});
    ASSERT_EQ(seeded.status, 0) << seeded.err;
    const Outcome first = runProgram(scratch, {"scan", "--root", root});
    ASSERT_TRUE(contains(first.out, "索引库：")) << first.out;
    // The index line of the first scan is the reference that every later spelling must reproduce.
    const std::string indexLine = first.out.substr(first.out.find("索引库："));

    // Relative spellings are read from the folder that holds the tree.
    const std::vector<std::string> inScratch = {"/bin/sh", "-c", "cd '" + scratch.string() + "' && exec \"$0\" \"$@\""};
    // A relative name, a "./" name, a trailing slash and a ".." step all name the same tree. Each
    // scan must find nothing new and show the same counts, so no log gains a second row under a
    // new spelling.
    for (const std::string& spelling : {std::string("tree"), std::string("./tree"), root + "/", root + "/../tree"}) {
        SCOPED_TRACE(spelling);
        const Outcome again = runProgram(scratch, {"scan", "--root", spelling}, inScratch);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_TRUE(contains(again.out, "扫描 0 个（0.00 GB）")) << again.out;
        EXPECT_TRUE(contains(again.out, indexLine)) << again.out << " against " << indexLine;
    }
    fs::remove_all(scratch);
}
