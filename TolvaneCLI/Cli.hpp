#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "TolvaneCLI/CliArgs.hpp"
#include "TolvaneCore/platform/Locations.hpp"
#include "TolvaneCore/usage/UsageQueryTypes.hpp"

namespace tolvane::cli {

/// Where a command's output goes. `err` receives each text in one piece and may be called from
/// several threads at once (the scan progress).
struct Console {
    std::function<void(std::string_view)> out;
    std::function<void(std::string_view)> err;
    bool errIsTerminal = false;
};

/// The program-wide values of one run, set up before any command runs.
struct CliContext {
    CliArgs args;
    std::string command;
    Locations locations;
    std::string dbPath;
    Console console;
    std::function<double()> now;

    std::optional<std::string> option(std::string_view name) const { return args.option(name); }
    bool flag(std::string_view name) const { return args.flag(name); }
    /// The query filter of `stats` and `sessions` from --days and --agent.
    UsageFilter filter() const;
    /// The row limit of --top (at least 0), else the fallback.
    size_t top(size_t fallback) const;
    /// Prints one line (a line feed is appended) on standard output.
    void print(std::string_view line) const;
};

/// Runs one command line (without the program path) and returns the exit status.
int runCli(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
           const Console& console, std::function<double()> now);

}  // namespace tolvane::cli
