#pragma once
#include <optional>
#include <string>

#include "TolvaneCore/platform/Locations.hpp"

namespace tolvane {

/// Claude Code's own login item in the user's keychain, reached only through the `security` program. Where
/// that program does not exist (the usual case on Linux) the item does not exist either: Claude Code then
/// keeps its login in `.credentials.json`. A login secret never appears in a program's argument list.
class ClaudeKeychain {
public:
    static constexpr const char* defaultSecurityPath = "/usr/bin/security";

    /// service: "Claude Code-credentials", plus "-" and the first 8 hex digits of the SHA-256 of the
    /// NFC form of a custom Claude Code folder; account: `user` when it is made of ASCII letters, digits,
    /// '.', '_' and '-' only, else "claude-code-user".
    ClaudeKeychain(const Locations& locations, const std::string& user,
                   std::string securityPath = defaultSecurityPath);

    /// True when the `security` program exists and may be run.
    bool available() const;

    /// The stored secret, trimmed; none when there is no item (or no `security` program). Throws
    /// ProfileError (keychain).
    std::optional<std::string> read() const;

    /// Stores a one-line secret and proves it by reading it back; on a mismatch the old state is put back.
    /// Throws ProfileError (keychain).
    void write(const std::string& secret) const;

    /// Removes the item; a missing item (or no `security` program) is fine. Throws ProfileError (keychain).
    void del() const;

    /// The login name of the effective user, as the system reports it (empty when unknown).
    static std::string currentUserName();

    std::string service;
    std::string account;
    std::string securityPath;
};

}  // namespace tolvane
