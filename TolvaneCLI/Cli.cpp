/*
 * Takes the command word and its arguments for one run, builds the CliContext that every command
 * receives, and dispatches to the matching command function. Errors thrown by a command become an
 * "错误：" line on the error console and exit status 1. Data locations come from the environment
 * unless --root points them at a sandbox, and --db overrides the database path. CliContext also
 * turns --days and --agent into a usage filter and --top into a row limit, and it prints whole
 * lines with a line feed appended.
 */
#include "TolvaneCLI/Cli.hpp"

#include <unistd.h>

#include <algorithm>
#include <exception>

#include "TolvaneCLI/Commands.hpp"
#include "TolvaneCLI/HelpText.hpp"
#include "TolvaneCore/base/Error.hpp"
#include "TolvaneCore/base/FastTime.hpp"
#include "TolvaneCore/base/Saturating.hpp"
#include "TolvaneCore/usage/LedgerDamage.hpp"

namespace tolvane::cli {

// Day counts at or beyond this mean "no date limit": shifting today by them would leave the calendar.
constexpr int64_t unboundedDays = 1'000'000;

UsageFilter CliContext::filter() const {
    UsageFilter f;
    // --days N covers N days ending today. For example, --days 7 with today's key K sets fromDay
    // to K shifted by −6 and toDay to K. A non-numeric value, or one at or above unboundedDays,
    // leaves the dates open; saturatingSub keeps 1 − N in range even for the most negative N.
    if (auto days = option("--days"); days && !days->empty()) {
        if (auto n = parseDecimal(*days); n && *n < unboundedDays) {
            const int today = FastTime::dayKey(now(), TimeZone::current());
            f.fromDay = FastTime::shift(today, saturatingSub(1, *n));
            f.toDay = today;
        }
    }
    // An --agent value that matches no slug leaves f.agents untouched, so it filters nothing.
    if (auto agent = option("--agent")) {
        for (Agent a : AgentInfo::allCases)
            if (*agent == slug(a)) f.agents = std::set<Agent>{a};
    }
    return f;
}

size_t CliContext::top(size_t fallback) const {
    if (auto t = option("--top")) {
        // A negative --top is clamped to 0. A value that is not a decimal number falls back to the
        // caller's default.
        if (auto n = parseDecimal(*t)) return static_cast<size_t>(std::max<int64_t>(0, *n));
    }
    return fallback;
}

void CliContext::print(std::string_view line) const {
    // The line feed is joined to the text first, so each line reaches console.out in a single
    // call.
    std::string text(line);
    text += '\n';
    console.out(text);
}


namespace {

/// How a damaged ledger is recovered, after its error.
constexpr const char* damagedLedgerAdvice =
    "运行 tolvane-cli scan --reset 重建索引：损坏的文件改名留作备份（文件名后加 .damaged-<时间>），再从日志重新建立索引";

}  // namespace

int runCli(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
           const Console& console, std::function<double()> now) {
    // With no arguments the command is "help". The first element is the command word and the rest
    // become the options.
    const std::string command = argv.empty() ? "help" : argv.front();
    CliArgs args(argv.empty() ? std::vector<std::string>{}
                              : std::vector<std::string>(argv.begin() + 1, argv.end()));
    try {
        Locations locations = Locations::system(environment);
        const auto root = args.option("--root");
        // This list only decides whether an empty --root is rejected. demo-seed is left out
        // because it handles a missing or empty root itself by printing its usage.
        static const char* const commands[] = {"scan", "stats", "sessions", "accounts", "alerts", "procs", "quota"};
        const bool isCommand = std::find(std::begin(commands), std::end(commands), command) != std::end(commands);
        // An empty root would put every data path, the database included, at the file-system root.
        if (root && root->empty() && isCommand) throw Error("--root 需要一个目录");
        if (root && !root->empty()) locations = Locations::sandbox(*root);
        // The default database path is taken after any sandbox is applied, so --root alone also
        // moves the database. --db overrides both.
        std::string dbPath = args.option("--db").value_or(locations.databasePath());
        CliContext ctx{args, command, locations, dbPath, console, std::move(now)};

        if (command == "scan") runScan(ctx);
        else if (command == "stats") runStats(ctx);
        else if (command == "sessions") runSessions(ctx);
        else if (command == "accounts") runAccounts(ctx);
        else if (command == "demo-seed") {
            if (!root || root->empty()) {
                ctx.print(demoSeedUsage);
                // Status 2 separates a usage mistake from a failed run, which returns 1.
                return 2;
            }
            runDemoSeed(ctx, *root);
        } else if (command == "alerts") runAlerts(ctx);
        else if (command == "procs") runProcs(ctx);
        else if (command == "quota") runQuota(ctx);
        else ctx.print(helpText());
        return 0;
    } catch (const DamagedLedger& e) {
        console.err(std::string("错误：") + e.what() + "。" + damagedLedgerAdvice + "\n");
    } catch (const std::exception& e) {
        console.err(std::string("错误：") + e.what() + "\n");
    } catch (...) {
        console.err("错误：未知错误\n");
    }
    return 1;
}

}  // namespace tolvane::cli
