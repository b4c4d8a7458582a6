#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "TolvaneCore/platform/Locations.hpp"
#include "TolvaneCore/records/UsageRecords.hpp"

namespace tolvane {

/// Reads Claude's rate-limit windows by running the user's own `claude` once with `/usage`.
namespace ClaudeQuotaProbe {

struct Settings {
    /// Fixed places tried after home/.local/bin/claude and home/.claude/local/claude.
    std::vector<std::string> systemCandidates{"/opt/homebrew/bin/claude", "/usr/local/bin/claude"};
    /// The shell asked `command -v claude` as a login shell; none means the user's login shell, else /bin/sh.
    std::optional<std::string> loginShell;
};

/// The current Claude account's windows, or none when Claude Code is not logged in or `claude` cannot
/// be found or started. Blocks for up to 10 s (lookup) plus 60 s (the run).
std::optional<QuotaSnapshot> run(const Locations& locations, const Settings& settings = {});

/// The `claude` executable: the first executable of the fixed places, else the absolute path that the
/// login shell's `command -v claude` prints last.
std::optional<std::string> locateClaude(const std::string& home, const Settings& settings = {});

/// The windows and note found in `claude`'s JSON output.
QuotaSnapshot parse(std::string_view output, const std::string& account, const std::optional<std::string>& plan);
/// Windows of a "rate_limits" object, in key order.
std::vector<QuotaWindow> parseStructured(const nlohmann::json& rateLimits);
/// Windows of the plain-text form ("Current session: 12% used").
std::vector<QuotaWindow> parseText(std::string_view text);

/// The user's login shell when it is an executable file, else /bin/sh.
std::string defaultLoginShell();

}  // namespace ClaudeQuotaProbe
}  // namespace tolvane
