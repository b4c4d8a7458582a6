#pragma once
#include <optional>
#include <string>
#include <vector>

#include "TolvaneCore/accounts/AccountIdentity.hpp"
#include "TolvaneCore/accounts/SavedProfile.hpp"
#include "TolvaneCore/records/UsageRecords.hpp"

namespace tolvane {

/// The one-line outcomes of the account operations and the lookups the accounts page needs. Labels
/// are inserted unchanged; views show these texts as plain text.
namespace AccountTexts {

std::string saved(const SavedProfile& profile);
std::string switched(const SwitchReport& report);
std::string deleted(const SavedProfile& profile);
std::string renamed(const std::string& label);
/// Setting a login aside: what was saved (when anything was), that the tool is now logged out, and
/// how to log in with another account.
std::string detached(Agent agent, const std::optional<SavedProfile>& savedInto);
/// Shown when the Claude quota probe finds no `claude` or no login.
inline constexpr const char* probeFailed = "没找到 claude 命令，或 Claude Code 未登录";
/// The label without leading and trailing space separators (Unicode Zs) and tabs; line breaks stay.
std::string trimmedLabel(const std::string& label);

/// The tool's entry of `identities`, or a logged-out identity of the tool.
AccountIdentity identity(const std::vector<AccountIdentity>& identities, Agent agent);
/// The tool's profiles sorted by label with the locale's collation; equal labels keep index order.
std::vector<SavedProfile> profilesFor(const std::vector<SavedProfile>& profiles, Agent agent);
/// The first profile of the tool (index order) whose identity key equals the current login's.
std::optional<std::string> activeProfileID(const std::vector<AccountIdentity>& identities,
                                           const std::vector<SavedProfile>& profiles, Agent agent);
/// The tool's newest observation; the first listed among equally new ones.
std::optional<QuotaSnapshot> newestQuota(const std::vector<QuotaSnapshot>& quotas, Agent agent);

}  // namespace AccountTexts
}  // namespace tolvane
