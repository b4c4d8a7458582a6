// The commands that report state without changing it: accounts, quota, alerts and procs.
#include <string>
#include <vector>

#include "TolvaneCLI/Commands.hpp"
#include "TolvaneCLI/ReportLines.hpp"
#include "TolvaneCLI/TextCells.hpp"
#include "TolvaneCore/accounts/AccountReader.hpp"
#include "TolvaneCore/alerts/AlertEngine.hpp"
#include "TolvaneCore/alerts/AlertRules.hpp"
#include "TolvaneCore/alerts/UsageBaseline.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"

namespace tolvane::cli {

// Builds an account reader over the run's data locations and prints one padded line for each
// identity it reports as currently logged in.
void runAccounts(const CliContext& ctx) {
    for (const auto& identity : AccountReader(ctx.locations).currentIdentities()) ctx.print(accountLine(identity));
}

// The ledger is opened read-only, or created empty where no file exists yet, and each quota
// snapshot prints as a header line followed by one line per window.
void runQuota(const CliContext& ctx) {
    for (const auto& snapshot : openLedgerForReading(ctx)->quotas())
        for (const auto& line : quotaLines(snapshot)) ctx.print(line);
}

void runAlerts(const CliContext& ctx) {
    const auto ledger = openLedgerForReading(ctx);
    AlertRules rules;
    // Saved rules are read only when --preset names nothing that presetFromRaw recognises. A read
    // failure prints its notice before the report, and the rules returned alongside it are still
    // used.
    if (auto preset = AlertRules::presetFromRaw(ctx.option("--preset").value_or(""))) {
        rules = AlertRules::rules(*preset);
    } else {
        AlertRules::Stored stored = AlertRules::read(ctx.locations.appSupport + "/alert-rules.json");
        if (stored.failure) ctx.print(rulesFailureLine(*stored.failure));
        rules = std::move(stored.rules);
    }
    // The inputs are loaded once at the current time and shared by the baseline and the engine, so
    // both judge the same data.
    const AlertInputs inputs = AlertInputs::load(*ledger, ctx.now());
    const UsageBaseline baseline(inputs);
    for (const auto& line : alertLines(rules, baseline, AlertEngine::evaluate(rules, inputs))) ctx.print(line);
}

void runProcs(const CliContext& ctx) {
    // Prints one line for each agent in AgentInfo::allCases, including agents that have no process
    // running.
    for (Agent agent : AgentInfo::allCases) ctx.print(procsLine(agent, AccountReader::runningProcesses(agent)));
}

}  // namespace tolvane::cli
