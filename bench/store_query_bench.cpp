// Query speed on a large ledger: one million events over two years, three tools, 30 models and 200
// projects. Each query is reported as a ratio to a bare full-table sum over the same rows, measured in
// the same run.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TolvaneCLI/Cli.hpp"
#include "bench/BenchTiming.hpp"
#include "bench/QueryLedger.hpp"
#include "TolvaneCore/prices/PriceCatalog.hpp"
#include "TolvaneCore/base/SQLite.hpp"
#include "TolvaneCore/share/ShareBuilder.hpp"
#include "TolvaneCore/base/TimeZone.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"

using namespace tolvane;

using bench::cpuRatio;
using bench::kLedgerEvents;
using bench::kLedgerNow;

// With a path argument the database is kept there and filled only when it is new.
int main(int argc, char** argv) {
    char dirTemplate[] = "/tmp/tolvane-query-bench-XXXXXX";
    const bool keep = argc > 1;
    if (!keep && !mkdtemp(dirTemplate)) return 1;
    const std::string dir = keep ? std::string() : std::string(dirTemplate);
    const std::string path = keep ? std::string(argv[1]) : dir + "/usage.sqlite";
    int status = 0;
    try {
        const PriceCatalog prices;
        UsageStore store(path);
        if (store.stats().events == 0) {
            std::printf("filling %d events...\n", kLedgerEvents);
            bench::fillQueryLedger(store, prices);
        }

        SQLiteDB raw(path);
        int64_t sink = 0;
        const auto baseline = [&] {
            Statement stmt = raw.prepare(
                "SELECT COUNT(*), SUM(input + output + cache_read + cache_write) FROM events");
            if (sqlite3_step(stmt.stmt()) == SQLITE_ROW) sink += sqlite3_column_int64(stmt.stmt(), 0);
        };
        std::printf("baseline: SELECT COUNT(*), SUM(...) FROM events over %d rows\n", kLedgerEvents);
        std::printf("%-34s %8s\n", "query", "ratio");

        UsageFilter last30 = UsageFilter::lastDays(30, std::nullopt, kLedgerNow, TimeZone::current());
        auto report = [&](const std::string& name, const std::function<void()>& work) {
            std::printf("%-34s %8.2f\n", name.c_str(), cpuRatio(work, baseline));
            std::fflush(stdout);
        };
        for (Dimension d : {Dimension::day, Dimension::model, Dimension::project, Dimension::hour}) {
            report("aggregate by " + std::string(rawValue(d)) + ", all time",
                   [&] { sink += static_cast<int64_t>(store.aggregate({d}, {}, prices).size()); });
            report("aggregate by " + std::string(rawValue(d)) + ", last 30 days",
                   [&] { sink += static_cast<int64_t>(store.aggregate({d}, last30, prices).size()); });
        }
        UsageFilter untilToday;
        untilToday.toDay = last30.toDay;
        report("totals, up to today", [&] { sink += store.totals(untilToday, prices).calls; });
        report("distinctSessions, up to today", [&] { sink += store.distinctSessions(untilToday); });
        report("distinctSessions, last 30 days", [&] { sink += store.distinctSessions(last30); });
        report("stats()", [&] { sink += store.stats().events; });
        for (SharePeriod p : SharePeriodInfo::allCases)
            report("share build, " + std::string(rawValue(p)),
                   [&] { sink += ShareBuilder::build(store, prices, p, kLedgerNow).calls; });
        report("share build, all five periods", [&] {
            for (SharePeriod p : SharePeriodInfo::allCases) sink += ShareBuilder::build(store, prices, p, kLedgerNow).calls;
        });
        // Whole tolvane-cli commands on the same database: opening it, the price catalogue, the query and
        // the printed table (output discarded). A home without a price cache keeps the built-in prices.
        size_t printed = 0;
        const cli::Console quiet{[&](std::string_view t) { printed += t.size(); },
                                 [&](std::string_view t) { printed += t.size(); }, false};
        auto command = [&](std::vector<std::string> args) {
            args.insert(args.end(), {"--db", path});
            return [&, args] {
                if (cli::runCli(args, {{"HOME", dir.empty() ? "/nonexistent" : dir}}, quiet,
                                [] { return kLedgerNow; }) != 0)
                    throw std::runtime_error("tolvane-cli " + args[0] + " failed");
            };
        };
        report("tolvane-cli stats", command({"stats"}));
        report("tolvane-cli stats --by day", command({"stats", "--by", "day"}));
        report("tolvane-cli stats --by model --json", command({"stats", "--by", "model", "--json"}));
        report("tolvane-cli sessions", command({"sessions"}));
        if (sink == 42 || printed == 42) std::printf(" ");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "store_query_bench: %s\n", e.what());
        status = 1;
    }
    std::error_code ec;
    if (!keep) std::filesystem::remove_all(dir, ec);
    return status;
}
