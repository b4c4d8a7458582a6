/*
 * Composes the one-line outcome messages of the account operations by placing labels into fixed
 * sentences inside corner-bracket quotes. It also answers the per-agent lookups over lists of
 * identities, saved profiles and quota observations. Every lookup filters by agent, takes its
 * inputs by const reference, and returns copies.
 */
#include "TolvaneApp/model/AccountTexts.hpp"

#include <QChar>
#include <QCollator>
#include <QString>
#include <algorithm>

namespace tolvane::AccountTexts {

std::string saved(const SavedProfile& profile) { return "已保存账号「" + profile.label + "」"; }

std::string switched(const SwitchReport& report) {
    std::string text = "已切换到「" + report.activated.label + "」。新开的会话会用这个账号。";
    // The note about the previous login is added only when there was an outgoing profile and
    // outgoingWasNew is set.
    if (report.outgoing && report.outgoingWasNew) text += "之前的账号已自动存为「" + report.outgoing->label + "」。";
    return text;
}

std::string deleted(const SavedProfile& profile) { return "已删除档案「" + profile.label + "」"; }

std::string renamed(const std::string& label) { return "已改名为「" + label + "」"; }

std::string detached(Agent agent, const std::optional<SavedProfile>& savedInto) {
    std::string text;
    if (savedInto) text += "「" + savedInto->label + "」已存入档案。";
    text += std::string(displayName(agent)) + " 现在是未登录状态。请在终端运行 ";
    // Agent::codex gets its own login command; every other agent gets the other instruction.
    text += agent == Agent::codex ? "codex login" : "claude，然后输入 /login";
    text += " 登录另一个账号，再回来点「保存当前账号」。";
    return text;
}

std::string trimmedLabel(const std::string& label) {
    const QString text = QString::fromStdString(label);
    // Only Unicode space separators and tabs count as space, so newlines and other control
    // characters stay.
    auto isSpace = [](QChar c) { return c.category() == QChar::Separator_Space || c == u'\t'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    // For input made only of spaces, begin reaches end and the result is empty.
    return text.mid(begin, end - begin).toStdString();
}

AccountIdentity identity(const std::vector<AccountIdentity>& identities, Agent agent) {
    for (const AccountIdentity& i : identities)
        if (i.agent == agent) return i;
    // When no entry matches, the result is default-constructed apart from its agent, so callers
    // always get a value.
    AccountIdentity none;
    none.agent = agent;
    return none;
}

std::vector<SavedProfile> profilesFor(const std::vector<SavedProfile>& profiles, Agent agent) {
    std::vector<SavedProfile> out;
    for (const SavedProfile& p : profiles)
        if (p.agent == agent) out.push_back(p);
    // QCollator compares by the default locale. stable_sort keeps profiles with equal labels in
    // their input order.
    QCollator collator;
    std::stable_sort(out.begin(), out.end(), [&](const SavedProfile& a, const SavedProfile& b) {
        return collator.compare(QString::fromStdString(a.label), QString::fromStdString(b.label)) < 0;
    });
    return out;
}

std::optional<std::string> activeProfileID(const std::vector<AccountIdentity>& identities,
                                           const std::vector<SavedProfile>& profiles, Agent agent) {
    const auto key = identity(identities, agent).identityKey;
    // When the tool has no current key, no profile counts as active.
    if (!key) return std::nullopt;
    for (const SavedProfile& p : profiles)
        if (p.agent == agent && p.identityKey == *key) return p.id;
    return std::nullopt;
}

std::optional<QuotaSnapshot> newestQuota(const std::vector<QuotaSnapshot>& quotas, Agent agent) {
    const QuotaSnapshot* best = nullptr;
    for (const QuotaSnapshot& q : quotas)
        if (q.agent == agent && (!best || q.observedAt > best->observedAt)) best = &q;
    if (!best) return std::nullopt;
    return *best;
}

}  // namespace tolvane::AccountTexts
