#pragma once
#include "TolvaneCLI/Cli.hpp"

namespace tolvane::cli {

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
