#pragma once
// Pure rules of the accounts page: what a tool's card shows (glyph, badges, account line, buttons, saved
// profiles), the texts of the confirmations and of the running-tool alert, and the quota section's
// elements. Labels and e-mail addresses are masked here when the user hides them; the views show the
// results as plain text.
#include <optional>
#include <string>
#include <vector>

#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneCore/accounts/AccountIdentity.hpp"
#include "TolvaneCore/accounts/SavedProfile.hpp"
#include "TolvaneCore/records/UsageRecords.hpp"

namespace tolvane::AccountRules {

/// One saved profile's row.
struct ProfileRowView {
    std::string id;
    /// The label, masked when addresses are hidden.
    std::string label;
    bool active = false;
    /// The plan's name and "当前在用" or "存于 <relative>", joined by " · ".
    std::string detail;
    friend bool operator==(const ProfileRowView&, const ProfileRowView&) = default;
};

/// Everything one tool's card shows above and below its quota section.
struct CardView {
    std::string name;
    double glyphOpacity = 1;
    std::optional<std::string> planBadge;
    bool loggedOutBadge = false;
    std::string account;
    DS::Palette::Token accountColor = DS::Palette::Token::ink;
    std::optional<std::string> detail;
    /// "登录另一个账号…" and the save button (not for Gemini CLI).
    bool showsButtons = false;
    std::string saveLabel;
    bool buttonsEnabled = false;
    /// Gemini CLI's read-only note instead of the profile list.
    bool geminiNote = false;
    std::string profilesHeading;
    bool emptyNote = false;
    std::vector<ProfileRowView> rows;
    friend bool operator==(const CardView&, const CardView&) = default;
};

inline constexpr const char* geminiNoteText =
    "Gemini CLI 目前只读取登录状态，不支持切换：Google 只给签发令牌的客户端续期，照搬其他工具的做法会让登录失效。";
inline constexpr const char* emptyNoteText =
    "还没有保存的账号。点「保存当前账号」把正在用的账号存下来，再用「登录另一个账号…」添加第二个。";

/// The text as shown: with its e-mail addresses masked when `hide`.
std::string shown(const std::string& text, bool hide);

/// The card of `agent`; `profiles` in the card's (label) order, `activeID` the profile that holds the
/// current login; relative ages are taken against `now`.
CardView card(Agent agent, const AccountIdentity& identity, const std::optional<std::string>& activeID,
              const std::vector<SavedProfile>& profiles, bool hideEmails, double now);

// ---- confirmations ----
std::string switchTitle(const SavedProfile& profile, bool hideEmails);
std::string switchMessage(Agent agent);
std::string detachTitle(Agent agent);
inline constexpr const char* detachMessage =
    "当前账号会先存进档案，然后这个工具变成未登录状态，方便你直接登录另一个账号。不会调用工具自带的 logout（那可能让存下的令牌失效）。";
std::string deleteTitle(const SavedProfile& profile, bool hideEmails);
/// The profile holds the current login (its id is `activeID`): only the profile goes; otherwise its
/// token exists nowhere else.
std::string deleteMessage(const SavedProfile& profile, const std::optional<std::string>& activeID);

/// "<tool> 还在运行".
std::string blockedTitle(Agent agent);
/// The count of all processes, the first four of them joined by "、", and the advice to quit them first.
std::string blockedMessage(const std::vector<std::string>& processes);

// ---- quota section ----
/// The Claude query row: the button's label and state and the caption beside it.
struct QueryRow {
    std::string label;
    bool enabled = false;
    std::string caption;
    friend bool operator==(const QueryRow&, const QueryRow&) = default;
};

/// The section's elements in order: the meters, a caption, the query row; all absent: no section.
struct QuotaElements {
    std::vector<QuotaWindow> windows;
    std::optional<std::string> caption;
    std::optional<QueryRow> query;
    bool empty() const { return windows.empty() && !caption && !query; }
    friend bool operator==(const QuotaElements&, const QuotaElements&) = default;
};

QuotaElements quotaElements(Agent agent, const std::optional<QuotaSnapshot>& snapshot, bool loggedIn, bool probing,
                            bool sandbox, double now);

}  // namespace tolvane::AccountRules
