/*
 * Fills a usage store with a reproducible synthetic ledger for query benchmarks. It picks a short
 * model list per provider from the price catalogue, then builds one scan result per synthetic log
 * file, each with a few sessions and many events, and applies each result to the store before
 * building the next.
 */
#include "bench/QueryLedger.hpp"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "TolvaneCore/usage/ScanTypes.hpp"

namespace tolvane::bench {

namespace {

constexpr int kEventsPerFile = 500;
constexpr int kSessionsPerFile = 5;
constexpr int kProjects = 200;
constexpr double kSpan = 2 * 365 * 86400.0;

// 9 priced models of each provider from the catalogue and one that no catalogue knows.
std::vector<std::vector<std::string>> modelsPerTool(const PriceCatalog& prices) {
    std::vector<std::vector<std::string>> models(3);
    const char* providers[] = {"anthropic", "openai", "google"};
    for (int tool = 0; tool < 3; ++tool) {
        // Takes the first nine matches in the order models() yields them.
        for (const auto& [id, price] : prices.models())
            if (price.provider == providers[tool] && models[tool].size() < 9) models[tool].push_back(id);
        models[tool].push_back("unlisted-model-" + std::to_string(tool + 1));
    }
    return models;
}

}  // namespace

void fillQueryLedger(UsageStore& store, const PriceCatalog& prices) {
    const auto models = modelsPerTool(prices);
    // The fixed seed makes every run build the same ledger.
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> when(kLedgerNow - kSpan, kLedgerNow);
    std::uniform_int_distribution<int> project(0, kProjects - 1);
    std::uniform_int_distribution<int64_t> small(0, 4000), cached(0, 150000), out(0, 3000);
    // modelPick draws from 0 to 9, one of the ten entries per provider list.
    std::uniform_int_distribution<int> modelPick(0, 9), bigContext(0, 19);
    // Integer division drops any remainder of kLedgerEvents that does not fill a whole file.
    for (int file = 0; file < kLedgerEvents / kEventsPerFile; ++file) {
        // Agents cycle 1, 2, 3 by file: file 4 gets agent 2.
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
            // Events of one session are 5 × 30 = 150 seconds apart, and the last one is 499 × 30 s
            // after the start of the file's sessions. The clamp keeps every timestamp before
            // kLedgerNow.
            e.timestamp = std::min(kLedgerNow - 1, start[s] + i * 30.0);
            e.model = models[static_cast<size_t>(rawValue(agent) - 1)][static_cast<size_t>(modelPick(rng))];
            e.tokens.input = small(rng);
            // About one event in twenty adds 250000 cache-read tokens.
            e.tokens.cacheRead = cached(rng) + (bigContext(rng) == 0 ? 250000 : 0);
            e.tokens.cacheWrite = small(rng);
            e.tokens.output = out(rng);
            result.events.push_back(std::move(e));
        }
        store.apply(result);
    }
}

}  // namespace tolvane::bench
