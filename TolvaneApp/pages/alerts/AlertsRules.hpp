#pragma once
// Pure rules of the alerts page: the baseline text, the alert row's footnote and acknowledge button, the
// mute menu, and the texts and visibility of the active and history cards.
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

#include "TolvaneApp/model/Notifying.hpp"
#include "TolvaneCore/alerts/AlertCenter.hpp"
#include "TolvaneCore/alerts/AlertRules.hpp"
#include "TolvaneCore/alerts/UsageBaseline.hpp"

namespace tolvane::AlertsRules {

/// "正在计算你的用量基线…" before any baseline; "你的基线（近 14 天）：" with the peak hour and the typical
/// day joined by " · "; or the note that there is too little history yet.
QString baselineText(const std::optional<UsageBaseline>& baseline);

/// "<first seen> 出现", then " · <resolved> 解除", or " · 已提醒 N 次" from two notifications on.
QString footnote(const AlertRecord& record);

/// "知道了" shows only on an unresolved, unacknowledged record of a row that has the action.
bool showsAcknowledge(const AlertRecord& record, bool hasAction);

/// Muted while the mute end lies after `now`.
bool isMuted(std::optional<double> mutedUntil, double now);

struct MuteItem {
    QString title;
    std::optional<double> hours;  // none: end the mute
    friend bool operator==(const MuteItem&, const MuteItem&) = default;
};
/// "取消静音" while muted, else "静音 1 小时", "静音 4 小时", "静音 12 小时".
std::vector<MuteItem> muteItems(std::optional<double> mutedUntil, double now);

struct MuteLabel {
    QString text;
    QString symbol;
};
/// "已静音" with bell.slash while muted, else "静音" with bell.
MuteLabel muteLabel(bool muted);

/// "已静音到 <end>，期间照常记录但不弹通知" while muted; none otherwise.
std::optional<QString> muteNote(std::optional<double> mutedUntil, double now);

/// The active card's trailing text: "N 条" from one record on, none without.
std::optional<QString> activeTrailing(size_t count);

/// The empty active card's title: "一切正常" while any of the six rules is on, else "预警已全部关闭".
QString allClearTitle(const AlertRules& rules);

/// The warning under the active alerts shows while notifications are wanted but the system denies them.
bool showsNotificationWarning(const AlertRules& rules, Notifying::Status status);
QString notificationWarningText();

/// The history card shows the newest records, at most this many.
inline constexpr size_t historyLimit = 12;
/// How many history rows show for `count` records.
size_t historyRows(size_t count);
/// "最近 N 条", counting the rows shown.
QString historyTrailing(size_t count);

}  // namespace tolvane::AlertsRules
