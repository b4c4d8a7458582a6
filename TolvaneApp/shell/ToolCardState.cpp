/*
 * Turns one tool's figures, login, saved profiles, active profile and quota into the flat
 * ToolCardState the panel card draws. Head fields are filled only for an active tool. The week row
 * is filled only after at least one call that week. The accounts block is filled only for tools
 * other than gemini that have a login or a saved profile. The login line and profile labels pass
 * through e-mail masking when hideEmails is set.
 */
#include "TolvaneApp/shell/ToolCardState.hpp"

#include <algorithm>

#include "TolvaneApp/model/Fmt.hpp"
#include "TolvaneApp/shell/ShellRules.hpp"
#include "TolvaneCore/accounts/PlanName.hpp"
#include "TolvaneCore/accounts/Privacy.hpp"

namespace tolvane {

namespace {
std::string shown(const std::string& text, bool hideEmails) { return hideEmails ? Privacy::maskEmails(text) : text; }
}  // namespace

ToolCardState deriveToolCard(Agent agent, const std::optional<ToolSummary>& summary, const AccountIdentity& identity,
                             const std::vector<SavedProfile>& profiles, const std::optional<std::string>& activeProfileID,
                             const std::optional<QuotaSnapshot>& quota, bool hideEmails) {
    const ToolSummary figures = summary.value_or(ToolSummary{});
    ToolCardState s;
    s.name = std::string(displayName(agent));
    // A login, any call this week or any saved profile makes the card active; otherwise it returns
    // with just the name set.
    s.active = identity.loggedIn || figures.week.calls > 0 || !profiles.empty();
    if (!s.active) return s;

    s.loginLine = identity.loggedIn ? shown(identity.displayName(), hideEmails) : "未登录";
    s.planBadge = identity.plan;
    s.todayCost = ShellRules::amountText(figures.today);
    if (quota) s.meters = quota->windows;

    s.weekRow = figures.week.calls >= 1;
    if (s.weekRow) {
        const auto& cost = figures.dailyCost;
        // The sparkline shows daily cost when any day cost more than zero, else daily tokens, so a
        // free week still draws a curve.
        const bool anyCost = std::any_of(cost.begin(), cost.end(), [](double v) { return v > 0; });
        const auto& series = anyCost ? figures.dailyCost : figures.dailyTokens;
        s.sparkline.assign(series.begin(), series.end());
        s.weekCost = ShellRules::amountText(figures.week);
        s.weekTokens = ShellRules::tokenText(figures.week.tokens);
        s.calls = Fmt::full(figures.week.calls) + " 次调用";
    }

    s.accountsBlock = agent != Agent::gemini && (identity.loggedIn || !profiles.empty());
    if (s.accountsBlock) {
        s.accountsHeading = profiles.empty() ? "账号" : "账号 · " + std::to_string(profiles.size()) + " 个";
        s.saveHint = profiles.empty();
        for (const SavedProfile& p : profiles) {
            ProfileRowState row;
            row.label = shown(p.label, hideEmails);
            if (auto plan = PlanName::display(p.agent, p.plan, std::nullopt)) row.plan = PlanName::shortName(*plan);
            row.active = activeProfileID && *activeProfileID == p.id;
            s.rows.push_back(std::move(row));
        }
        // Set only when profiles exist, the tool is logged in and no profile ID is active.
        s.notInProfiles = !profiles.empty() && identity.loggedIn && !activeProfileID;
    }
    return s;
}

}  // namespace tolvane
