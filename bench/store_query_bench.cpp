// Query speed on a large ledger: one million events over two years, three tools, 30 models and 200
// projects. Each query is reported as a ratio to a bare full-table sum over the same rows, measured in
// the same run.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "TolvaneCLI/Cli.hpp"
#include "TolvaneCore/prices/PriceCatalog.hpp"
#include "TolvaneCore/base/SQLite.hpp"
#include "TolvaneCore/usage/ScanTypes.hpp"
#include "TolvaneCore/share/ShareBuilder.hpp"
#include "TolvaneCore/base/TimeZone.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"
#include "bench/BenchTiming.hpp"

using namespace tolvane;

namespace {

constexpr int kEvents = 1'000'000;
constexpr int kEventsPerFile = 500;
constexpr int kSessionsPerFile = 5;
constexpr int kProjects = 200;
constexpr double kNow = 1768489200;  // 2026-01-15 15:00 UTC
constexpr double kSpan = 2 * 365 * 86400.0;

// 9 priced models of each provider from the catalogue and one that no catalogue knows.
std::vector<std::vector<std::string>> modelsPerTool(const PriceCatalog& prices) {
    std::vector<std::vector<std::string>> models(3);
    const char* providers[] = {"anthropic", "openai", "google"};
    for (int tool = 0; tool < 3; ++tool) {
        for (const auto& [id, price] : prices.models())
            if (price.provider == providers[tool] && models[tool].size() < 9) models[tool].push_back(id);
        models[tool].push_back("unlisted-model-" + std::to_string(tool + 1));
    }
    return models;
}

void fill(UsageStore& store, const PriceCatalog& prices) {
    const auto models = modelsPerTool(prices);
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> when(kNow - kSpan, kNow);
    std::uniform_int_distribution<int> project(0, kProjects - 1);
    std::uniform_int_distribution<int64_t> small(0, 4000), cached(0, 150000), out(0, 3000);
    std::uniform_int_distribution<int> modelPick(0, 9), bigContext(0, 19);
    for (int file = 0; file < kEvents / kEventsPerFile; ++file) {
        const auto agent = static_cast<Agent>(file % 3 + 1);
        FileScanResult result;
        result.task.path = "/bench/logs/" + std::to_string(file) + ".jsonl";
        result.task.agent = agent;
        result.newOffset = 1;
        for (int s = 0; s < kSessionsPerFile; ++s) {
            SessionPatch patch("session-" + std::to_string(file) + "-" + std::to_string(s));
            patch.project = "/home/dev/projects/p" + std::to_string(project(rng));
            patch.account = "dev" + std::to_string(s % 2) + "@example.com";
            result.sessions[patch.sid] = patch;
        }
        result.events.reserve(kEventsPerFile);
        // Each session works for a few hours somewhere in the two years.
        double start[kSessionsPerFile];
        for (double& t : start) t = when(rng);
        for (int i = 0; i < kEventsPerFile; ++i) {
            const int s = i % kSessionsPerFile;
            UsageEvent e;
            e.key = static_cast<int64_t>(rng());  // event keys are hashes: random order in the table
            e.session = "session-" + std::to_string(file) + "-" + std::to_string(s);
            e.timestamp = std::min(kNow - 1, start[s] + i * 30.0);
            e.model = models[static_cast<size_t>(rawValue(agent) - 1)][static_cast<size_t>(modelPick(rng))];
            e.tokens.input = small(rng);
            e.tokens.cacheRead = cached(rng) + (bigContext(rng) == 0 ? 250000 : 0);
            e.tokens.cacheWrite = small(rng);
            e.tokens.output = out(rng);
            result.events.push_back(std::move(e));
        }
        store.apply(result);
    }
}

// Processor time of the work (the queries run on this thread), which a busy machine disturbs less than
// the wall clock.
double seconds(const std::function<void()>& work) { return bench::threadSeconds(work); }

// The fastest of a few runs of the work over the fastest of as many runs of the baseline, taken in
// turns, so that a busy machine slows both alike.
double ratio(const std::function<void()>& work, const std::function<void()>& baseline, int rounds = 3) {
    double best = 1e300, bestBaseline = 1e300;
    for (int i = 0; i < rounds; ++i) {
        bestBaseline = std::min(bestBaseline, seconds(baseline));
        best = std::min(best, seconds(work));
    }
    return best / bestBaseline;
}

}  // namespace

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
            std::printf("filling %d events...\n", kEvents);
            fill(store, prices);
        }

        SQLiteDB raw(path);
        int64_t sink = 0;
        const auto baseline = [&] {
            Statement stmt = raw.prepare(
                "SELECT COUNT(*), SUM(input + output + cache_read + cache_write) FROM events");
            if (sqlite3_step(stmt.stmt()) == SQLITE_ROW) sink += sqlite3_column_int64(stmt.stmt(), 0);
        };
        std::printf("baseline: SELECT COUNT(*), SUM(...) FROM events over %d rows\n", kEvents);
        std::printf("%-34s %8s\n", "query", "ratio");

        UsageFilter last30 = UsageFilter::lastDays(30, std::nullopt, kNow, TimeZone::current());
        auto report = [&](const std::string& name, const std::function<void()>& work) {
            std::printf("%-34s %8.2f\n", name.c_str(), ratio(work, baseline));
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
                   [&] { sink += ShareBuilder::build(store, prices, p, kNow).calls; });
        report("share build, all five periods", [&] {
            for (SharePeriod p : SharePeriodInfo::allCases) sink += ShareBuilder::build(store, prices, p, kNow).calls;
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
                                [] { return kNow; }) != 0)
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
