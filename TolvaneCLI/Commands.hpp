#pragma once
#include <memory>

#include "TolvaneCLI/Cli.hpp"

namespace tolvane {
class UsageStore;
}

namespace tolvane::cli {

/// The ledger at `dbPath` for a command that only reads: opened read-only, so that it never waits for
/// nor slows down a scan of another process. Where no file exists yet an empty ledger is created,
/// so that the command prints empty results instead of failing.
std::unique_ptr<UsageStore> openLedgerForReading(const CliContext& ctx);

// Each command runs over the program-wide values and throws on failure (the error path prints
// "错误：" and exits 1).
void runScan(const CliContext& ctx);
void runStats(const CliContext& ctx);
void runSessions(const CliContext& ctx);
void runAccounts(const CliContext& ctx);
void runQuota(const CliContext& ctx);
void runAlerts(const CliContext& ctx);
void runProcs(const CliContext& ctx);
void runDemoSeed(const CliContext& ctx, const std::string& root);

}  // namespace tolvane::cli
