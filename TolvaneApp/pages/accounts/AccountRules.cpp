/*
 * Turns the model's account data into plain view values and texts. card builds a tool's CardView
 * with one row per saved profile through the local row helper. The confirmation and alert texts
 * are assembled from the tool's display name and the profile labels. quotaElements picks, per
 * tool, which meters, caption and query row the quota section gets. Profile labels and the
 * logged-in account name pass through shown, so hiding e-mails is settled before any view sees the
 * text.
 */
#include "TolvaneApp/pages/accounts/AccountRules.hpp"

#include <algorithm>

#include "TolvaneApp/model/Fmt.hpp"
#include "TolvaneCore/accounts/PlanName.hpp"
#include "TolvaneCore/accounts/Privacy.hpp"

namespace tolvane::AccountRules {

namespace {

std::string toolName(Agent agent) { return std::string(tolvane::displayName(agent)); }

// The detail starts with the plan's name only when PlanName::display gives one. It then ends with
// either the in-use mark or the saved age, so a profile with no known plan shows just "存于
// <relative>".
ProfileRowView row(const SavedProfile& profile, bool active, bool hideEmails, double now) {
    ProfileRowView r;
    r.id = profile.id;
    r.label = shown(profile.label, hideEmails);
    r.active = active;
    std::vector<std::string> parts;
    if (auto plan = PlanName::display(profile.agent, profile.plan, std::nullopt)) parts.push_back(*plan);
    parts.push_back(active ? "当前在用" : "存于 " + Fmt::relative(profile.savedAt, now));
    // The separator goes only before the second and later parts; a single part stands alone.
    for (size_t i = 0; i < parts.size(); ++i) r.detail += (i ? " · " : "") + parts[i];
    return r;
}

}  // namespace

std::string shown(const std::string& text, bool hide) { return hide ? Privacy::maskEmails(text) : text; }

CardView card(Agent agent, const AccountIdentity& identity, const std::optional<std::string>& activeID,
              const std::vector<SavedProfile>& profiles, bool hideEmails, double now) {
    CardView c;
    c.name = toolName(agent);
    // A logged-out tool shows a half-transparent glyph, the logged-out badge and a tertiary-ink
    // placeholder in place of an account.
    c.glyphOpacity = identity.loggedIn ? 1.0 : 0.5;
    c.planBadge = identity.plan;
    c.loggedOutBadge = !identity.loggedIn;
    if (identity.loggedIn) {
        c.account = shown(identity.displayName(), hideEmails);
        c.accountColor = DS::Palette::Token::ink;
    } else {
        c.account = "没有检测到登录";
        c.accountColor = DS::Palette::Token::inkTertiary;
    }
    c.detail = identity.detail;
    // Gemini's card ends here: showsButtons, profilesHeading and rows keep their defaults, and the
    // note replaces the profile list.
    if (agent == Agent::gemini) {
        c.geminiNote = true;
        return c;
    }
    c.showsButtons = true;
    // The label depends only on whether the current login already belongs to a saved profile, i.e.
    // whether activeID is set.
    c.saveLabel = activeID ? "更新档案" : "保存当前账号";
    c.buttonsEnabled = identity.loggedIn;
    c.profilesHeading =
        profiles.empty() ? "已保存的账号" : "已保存的账号 · " + std::to_string(profiles.size()) + " 个";
    c.emptyNote = profiles.empty();
    // A row is active only when activeID is set and equals its id. With no activeID, no row is
    // marked active.
    for (const SavedProfile& p : profiles) c.rows.push_back(row(p, activeID && *activeID == p.id, hideEmails, now));
    return c;
}

std::string switchTitle(const SavedProfile& profile, bool hideEmails) {
    return "切换到「" + shown(profile.label, hideEmails) + "」？";
}

std::string switchMessage(Agent agent) {
    return "会先把 " + toolName(agent) +
           " 当前账号的最新令牌存回档案，再换成这个账号。已经打开的会话仍然用旧账号，新开的会话才生效。";
}

std::string detachTitle(Agent agent) { return "卸下 " + toolName(agent) + " 的当前账号？"; }

std::string deleteTitle(const SavedProfile& profile, bool hideEmails) {
    return "删除档案「" + shown(profile.label, hideEmails) + "」？";
}

std::string deleteMessage(const SavedProfile& profile, const std::optional<std::string>& activeID) {
    // Same test as the active row: the message depends on whether this profile holds the current
    // login.
    if (activeID && *activeID == profile.id) return "只删除档案，不影响当前登录状态。";
    return "这个账号的令牌只存在这份档案里，删除后需要重新登录才能再用。";
}

std::string blockedTitle(Agent agent) { return toolName(agent) + " 还在运行"; }

std::string blockedMessage(const std::vector<std::string>& processes) {
    std::string listed;
    // Names at most four processes but counts all of them. For example, six processes give "检测到 6
    // 个进程" with only the first four listed.
    const size_t shownCount = std::min<size_t>(processes.size(), 4);
    for (size_t i = 0; i < shownCount; ++i) listed += (i ? "、" : "") + processes[i];
    return "检测到 " + std::to_string(processes.size()) + " 个进程（" + listed +
           "）。运行中的进程握着当前账号的刷新令牌：切换后它可能把旧账号写回去，或让两个账号都掉线。建议先退出它们再切换。";
}

QuotaElements quotaElements(Agent agent, const std::optional<QuotaSnapshot>& snapshot, bool loggedIn, bool probing,
                            bool sandbox, double now) {
    QuotaElements e;
    switch (agent) {
        case Agent::codex:
            // Codex shows meters only when the snapshot has windows. Logged in without windows, it
            // gets a hint caption instead. Logged out with no windows, it gets nothing, so the
            // section is empty.
            if (snapshot && !snapshot->windows.empty()) {
                e.windows = snapshot->windows;
                e.caption = "额度读自 Codex 会话日志，" + Fmt::relative(snapshot->observedAt, now) +
                            "的数据；用一次 Codex 就会更新。";
            } else if (loggedIn) {
                e.caption = "还没读到额度窗口——Codex 每次调用后会把它写进会话日志。";
            }
            break;
        case Agent::claude:
            // A logged-out Claude gets no quota section at all, not even the query row.
            if (!loggedIn) break;
            if (snapshot) {
                e.windows = snapshot->windows;
                e.caption = snapshot->note;
            }
            // The button is disabled while a probe runs or in a sandbox. The caption shows the
            // last query's age when a snapshot exists; otherwise it explains what the probe does.
            e.query = QueryRow{probing ? "查询中…" : "查询额度", !probing && !sandbox,
                               snapshot ? "上次查询 " + Fmt::relative(snapshot->observedAt, now)
                                        : "会让本机的 claude 跑一次 /usage，不消耗额度"};
            break;
        case Agent::gemini:
            // Gemini never gets a quota section.
            break;
    }
    return e;
}

}  // namespace tolvane::AccountRules
