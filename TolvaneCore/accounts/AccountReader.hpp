#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "TolvaneCore/accounts/AccountIdentity.hpp"
#include "TolvaneCore/platform/Locations.hpp"

namespace tolvane {

/// Reads which account each tool is logged in with, from the tools' own files, and which of their
/// processes run. Reads only, and never reports an error: what cannot be read counts as logged out.
class AccountReader {
public:
    /// Where Codex keeps its login (`cli_auth_credentials_store` in its config.toml).
    enum class CodexCredentialStore { file, keyring, automatic, ephemeral };
    static std::string_view rawValue(CodexCredentialStore store);
    static std::optional<CodexCredentialStore> codexCredentialStoreFromRaw(std::string_view raw);

    /// The claim of Codex's id token that holds its auth claims object.
    static constexpr std::string_view codexAuthClaimsKey = "https://api.openai.com/auth";

    explicit AccountReader(Locations locations_) : locations(std::move(locations_)) {}

    Locations locations;

    /// Claude Code, Codex, Gemini CLI, in that order.
    std::vector<AccountIdentity> currentIdentities() const;

    /// The "oauthAccount" object of Claude Code's configuration file.
    std::optional<nlohmann::json> claudeOAuthAccount() const;
    AccountIdentity claudeIdentity() const;
    static AccountIdentity claudeIdentity(const std::optional<nlohmann::json>& oauthAccount);

    CodexCredentialStore codexCredentialStore() const;
    AccountIdentity codexIdentity() const;
    /// The login described by the bytes of a Codex auth.json.
    static AccountIdentity codexIdentity(const std::optional<std::string>& authJSON);

    AccountIdentity geminiIdentity() const;

    /// "pid name" of every running process of the tool, in process-id order. Each process is known by
    /// the executable it was started as (argv[0] of /proc/<pid>/cmdline, else its comm name).
    static std::vector<std::string> runningProcesses(Agent agent);
    /// The same from another proc-like tree (tests).
    static std::vector<std::string> runningProcesses(Agent agent, const std::string& procRoot);
    /// Whether a process started as `command` belongs to the tool.
    static bool commandMatches(Agent agent, std::string_view command);
};

}  // namespace tolvane
