#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "TolvaneCore/records/UsageRecords.hpp"

namespace tolvane {

/// The current login of one tool.
struct AccountIdentity {
    Agent agent = Agent::claude;
    bool loggedIn = false;
    std::optional<std::string> email;
    /// The plan's display name ("Claude Max 20x", "ChatGPT Plus", "API Key", "Google 账号").
    std::optional<std::string> plan;
    /// A stable key of the account: two logins with the same key are the same account.
    std::optional<std::string> identityKey;
    std::optional<std::string> organization;
    /// One extra line: billing channel, authentication method or a hint.
    std::optional<std::string> detail;

    /// The agent's raw value, so a list of identities has one entry per tool.
    int64_t id() const { return rawValue(agent); }
    /// The e-mail (with " · " and the organisation when there is one), else "已登录" or "未登录".
    std::string displayName() const;

    friend bool operator==(const AccountIdentity&, const AccountIdentity&) = default;
};

}  // namespace tolvane
