#pragma once
// What one tool's card in the panel shows, derived from the model's values for that tool.
#include <optional>
#include <string>
#include <vector>

#include "TolvaneApp/model/UsageSnapshot.hpp"
#include "TolvaneCore/accounts/AccountIdentity.hpp"
#include "TolvaneCore/accounts/SavedProfile.hpp"

namespace tolvane {

struct ProfileRowState {
    std::string label;                // masked while e-mails are hidden
    std::optional<std::string> plan;  // the short plan name
    bool active = false;
    friend bool operator==(const ProfileRowState&, const ProfileRowState&) = default;
};

struct ToolCardState {
    /// False: the dimmed one-line card of a tool without login, recent use or saved profile.
    bool active = false;
    std::string name;
    std::string loginLine;
    std::optional<std::string> planBadge;
    std::string todayCost;
    std::vector<QuotaWindow> meters;

    bool weekRow = false;
    std::vector<double> sparkline;
    std::string weekCost;
    std::string weekTokens;
    std::string calls;

    bool accountsBlock = false;
    std::string accountsHeading;
    /// No saved profile yet: the hint and the save button instead of rows.
    bool saveHint = false;
    std::vector<ProfileRowState> rows;
    /// The current login is in none of the saved profiles.
    bool notInProfiles = false;

    friend bool operator==(const ToolCardState&, const ToolCardState&) = default;
};

/// The card of `agent`. `summary` none stands for a tool without figures (zeros); `profiles` are the
/// tool's saved profiles in the order shown.
ToolCardState deriveToolCard(Agent agent, const std::optional<ToolSummary>& summary, const AccountIdentity& identity,
                             const std::vector<SavedProfile>& profiles, const std::optional<std::string>& activeProfileID,
                             const std::optional<QuotaSnapshot>& quota, bool hideEmails);

}  // namespace tolvane
